// Shared-memory buffers on SDL's Wayland surface, damaged only where the picture changed.
// (Before SDL_syswm.h, whose X11 headers define None and Screen.)
#include "backends/sdl/sdl_backend.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::sdl {

namespace {

constexpr int kMaxBuffers = 3;  // the compositor may hold two while the third is drawn

struct Buffer {
  wl_buffer* buffer = nullptr;
  void* pixels = nullptr;
  size_t bytes = 0;
  int width = 0, height = 0;
  bool busy = false;     // attached and not yet released by the compositor
  bool retired = false;  // of an earlier size: destroyed once released
};

void OnRelease(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

void DestroyBuffer(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.pixels) munmap(b.pixels, b.bytes);
  b = Buffer{};
}

}  // namespace

struct WaylandSurface::State {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  wl_event_queue* queue = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers;
  SDL_Surface* shadow = nullptr;  // what the presenter draws into
  bool all_pending = true;        // the next update pushes the whole surface
};

namespace {

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
  auto* state = static_cast<WaylandSurface::State*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !state->shm) {
    state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

namespace {

// The compositor's outputs and their scales.
struct Output {
  wl_output* output = nullptr;
  int scale = 1;
};
using Outputs = std::vector<std::unique_ptr<Output>>;

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->scale = factor;
}
void OnOutputText(void*, wl_output*, const char*) {}
// Bound at version 2: name and description (version 4) never come.
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputText, OnOutputText};

void OnOutputGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t version) {
  if (std::strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;
  auto output = std::make_unique<Output>();
  output->output =
      static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
  wl_output_add_listener(output->output, &kOutputListener, output.get());
  static_cast<Outputs*>(data)->push_back(std::move(output));
}
const wl_registry_listener kOutputRegistryListener = {OnOutputGlobal, OnGlobalRemove};

}  // namespace

int WaylandOutputScale() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  Outputs outputs;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kOutputRegistryListener, &outputs);
  // The outputs, then their properties.
  if (wl_display_roundtrip(display) >= 0) wl_display_roundtrip(display);
  int scale = 1;
  for (const auto& output : outputs) {
    scale = std::max(scale, output->scale);
    wl_output_destroy(output->output);
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return scale;
}

std::unique_ptr<WaylandSurface> WaylandSurface::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
      !info.info.wl.display || !info.info.wl.surface)
    return nullptr;
  std::unique_ptr<WaylandSurface> result(new WaylandSurface(window));
  State& s = *result->state_;
  s.display = info.info.wl.display;
  s.surface = info.info.wl.surface;
  // A queue of its own: SDL's event pump reads the events, this dispatches only its own.
  s.queue = wl_display_create_queue(s.display);
  wl_display* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(s.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), s.queue);
  s.registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  wl_registry_add_listener(s.registry, &kRegistryListener, &s);
  if (wl_display_roundtrip_queue(s.display, s.queue) < 0 || !s.shm) return nullptr;
  return result;
}

WaylandSurface::WaylandSurface(SDL_Window* window)
    : window_(window), state_(std::make_unique<State>()) {}

WaylandSurface::~WaylandSurface() {
  State& s = *state_;
  for (auto& b : s.buffers) DestroyBuffer(*b);
  if (s.shadow) SDL_FreeSurface(s.shadow);
  if (s.shm) wl_shm_destroy(s.shm);
  if (s.registry) wl_registry_destroy(s.registry);
  if (s.queue) wl_event_queue_destroy(s.queue);
}

SDL_Surface* WaylandSurface::Get() {
  State& s = *state_;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  if (s.shadow && s.shadow->w == w && s.shadow->h == h) return s.shadow;
  if (s.shadow) SDL_FreeSurface(s.shadow);
  s.shadow = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
  for (auto& b : s.buffers) b->retired = true;
  s.all_pending = true;
  return s.shadow;
}

bool WaylandSurface::Pending() const {
  return state_->shadow && state_->all_pending;
}

bool WaylandSurface::Update(const SDL_Rect* rects, int count, bool full) {
  State& s = *state_;
  if (!s.shadow) return false;
  wl_display_dispatch_queue_pending(s.display, s.queue);  // releases SDL's pump has read
  // Buffers of an earlier size go once the compositor let them go.
  for (auto it = s.buffers.begin(); it != s.buffers.end();) {
    if ((*it)->retired && !(*it)->busy) {
      DestroyBuffer(**it);
      it = s.buffers.erase(it);
    } else {
      ++it;
    }
  }
  Buffer* target = nullptr;
  for (auto& b : s.buffers) {
    if (!b->busy && !b->retired) target = b.get();
  }
  const int w = s.shadow->w, h = s.shadow->h;
  if (!target) {
    if (static_cast<int>(s.buffers.size()) >= kMaxBuffers) {
      s.all_pending = true;  // all held by the compositor: this picture goes with the next
      return true;
    }
    auto b = std::make_unique<Buffer>();
    b->width = w;
    b->height = h;
    b->bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // On failure the picture is all still to show.
    const int fd = memfd_create("vorkat-window", MFD_CLOEXEC);
    if (fd < 0) {
      s.all_pending = true;
      return false;
    }
    if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
      close(fd);
      s.all_pending = true;
      return false;
    }
    b->pixels = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->pixels == MAP_FAILED) {
      b->pixels = nullptr;
      close(fd);
      s.all_pending = true;
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<int32_t>(b->bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    target = b.get();
    s.buffers.push_back(std::move(b));
  }
  // The whole picture goes into the buffer (it may hold one several presents old); the
  // compositor is told only what changed since the last present.
  const uint8_t* from = static_cast<const uint8_t*>(s.shadow->pixels);
  uint8_t* to = static_cast<uint8_t*>(target->pixels);
  for (int y = 0; y < h; ++y) {
    std::memcpy(to + static_cast<size_t>(y) * w * 4,
                from + static_cast<ptrdiff_t>(y) * s.shadow->pitch, static_cast<size_t>(w) * 4);
  }
  const bool by_buffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >=
                         WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
  auto damage = [&](int x, int y, int dw, int dh) {
    if (by_buffer) {
      wl_surface_damage_buffer(s.surface, x, y, dw, dh);
    } else {
      wl_surface_damage(s.surface, x, y, dw, dh);
    }
  };
  wl_surface_attach(s.surface, target->buffer, 0, 0);
  if (s.all_pending || full) {
    damage(0, 0, w, h);
  } else {
    for (int i = 0; i < count; ++i) damage(rects[i].x, rects[i].y, rects[i].w, rects[i].h);
  }
  wl_surface_commit(s.surface);
  target->busy = true;
  wl_display_flush(s.display);
  s.all_pending = false;
  return true;
}

}  // namespace platform::sdl
