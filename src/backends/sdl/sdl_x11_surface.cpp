// The window's own MIT-SHM image on X11, pushed in one request clipped to what changed.
// (Before SDL_syswm.h, whose X11 headers define None and Screen.)
#include "backends/sdl/sdl_backend.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::sdl {

struct X11Surface::State {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int shm_opcode = 0;  // the extension's major request code
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
  SDL_Surface* surface = nullptr;  // what the presenter draws into: the image's pixels
  std::vector<SDL_Rect> clipped, banded;
  std::vector<XRectangle> clip;
  // Rectangle lists that come again (by their list id): each has a GC of its own that holds
  // its clip list, so that the server takes the list once rather than on every present.
  struct KeptClip {
    uint64_t id;
    GC gc;
    int x0, y0, x1, y1;
  };
  std::vector<KeptClip> kept;
  size_t kept_next = 0;
  // A push the server may still be reading the image for: the sequence number of its put,
  // whose completion event says when the server is done.
  bool pending = false;
  unsigned long pending_serial = 0;
  bool failed = false;  // a push failed: the image is of no further use
};

namespace {

// The X error of a request of ours, caught while it is being waited for; other errors go on to
// the handler that was there before (SDL's).
struct ErrorTrap {
  const X11Surface::State* state = nullptr;
  XErrorHandler previous = nullptr;
  int code = 0;
  int request = 0;
};
ErrorTrap* g_trap = nullptr;

int OnXError(Display* display, XErrorEvent* event) {
  ErrorTrap* trap = g_trap;
  if (trap && display == trap->state->display &&
      (event->request_code == trap->state->shm_opcode ||
       event->request_code == X_SetClipRectangles || event->request_code == X_ChangeGC ||
       event->request_code == X_CreateGC || event->request_code == X_FreeGC)) {
    if (trap->code == 0) {
      trap->code = event->error_code;
      trap->request = event->request_code;
    }
    return 0;
  }
  return trap && trap->previous ? trap->previous(display, event) : 0;
}

// The trap of the last push, in place until the server is known to be done with it.
ErrorTrap g_push_trap;

std::string ErrorText(Display* display, const ErrorTrap& trap) {
  char text[128] = "";
  XGetErrorText(display, trap.code, text, sizeof text);
  return std::string("X error ") + text + " in request " + std::to_string(trap.request);
}

// Waits, when the server may still be reading the image for the last push, until it is done;
// false (with `error`) when a request of that push failed. Once the completion event of its
// put has been read (by SDL's reading of the events, as a rule before the next frame), the
// server is done and there is nothing to wait for.
bool SettlePush(X11Surface::State& s, std::string& error) {
  if (s.failed) return false;
  if (!s.pending) return true;
  if (LastKnownRequestProcessed(s.display) < s.pending_serial) XSync(s.display, False);
  s.pending = false;
  XSetErrorHandler(g_push_trap.previous);
  g_trap = nullptr;
  if (g_push_trap.code == 0) return true;
  error = ErrorText(s.display, g_push_trap);
  s.failed = true;
  return false;
}

// Runs `requests`, then waits until the server has answered them all; false (with `error`)
// when one of them failed.
template <typename Requests>
bool Trapped(X11Surface::State& state, std::string& error, Requests requests) {
  if (!SettlePush(state, error)) return false;
  ErrorTrap trap;
  trap.state = &state;
  g_trap = &trap;
  trap.previous = XSetErrorHandler(OnXError);
  requests();
  XSync(state.display, False);
  XSetErrorHandler(trap.previous);
  g_trap = nullptr;
  if (trap.code == 0) return true;
  error = ErrorText(state.display, trap);
  return false;
}

// Sends `requests`, which end in a put of the image with a completion event (`put` sends it),
// without waiting for the server: the drawing into the image waits in SettlePush.
template <typename Requests>
bool Pushed(X11Surface::State& s, std::string& error, Requests requests) {
  if (!SettlePush(s, error)) return false;
  g_push_trap = ErrorTrap{};
  g_push_trap.state = &s;
  g_trap = &g_push_trap;
  g_push_trap.previous = XSetErrorHandler(OnXError);
  requests();
  XFlush(s.display);
  s.pending = true;
  return true;
}

// The put that ends a push: the server says with an event when it is done reading.
void Put(X11Surface::State& s, GC gc, int x0, int y0, int x1, int y1) {
  s.pending_serial = NextRequest(s.display);
  XShmPutImage(s.display, s.window, gc, s.image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
               static_cast<unsigned>(y1 - y0), True);
}

// The X server runs on this machine: shared memory can only be shared with a local one.
bool LocalDisplay(Display* display) {
  const char* name = XDisplayString(display);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// Clip lists kept for rectangle lists that come again.
constexpr size_t kMaxKeptClips = 64;

void FreeKept(X11Surface::State& s) {
  for (const X11Surface::State::KeptClip& k : s.kept) XFreeGC(s.display, k.gc);
  s.kept.clear();
  s.kept_next = 0;
}

void FreeImage(X11Surface::State& s) {
  std::string ignored;
  SettlePush(s, ignored);
  s.failed = false;  // what the image holds on the server is freed all the same
  // The server lets go of the memory before it goes (an error here changes nothing).
  Trapped(s, ignored, [&] {
    FreeKept(s);
    if (s.attached) XShmDetach(s.display, &s.shm);
  });
  if (s.surface) SDL_FreeSurface(s.surface);
  s.surface = nullptr;
  s.attached = false;
  if (s.shm.shmaddr && s.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.shm.shmaddr);
  s.shm = XShmSegmentInfo{};
  if (s.image) {
    s.image->data = nullptr;  // the shared memory is not Xlib's to free
    XDestroyImage(s.image);
  }
  s.image = nullptr;
}

}  // namespace

void YXBandedRects(const SDL_Rect* rects, int count, std::vector<SDL_Rect>& out) {
  out.clear();
  thread_local std::vector<int> edges;
  thread_local std::vector<uint8_t> marks;
  thread_local std::vector<const SDL_Rect*> by_top, active;
  thread_local std::vector<std::pair<int, int>> spans;
  edges.clear();
  by_top.clear();
  active.clear();
  int top = INT_MAX, bottom = INT_MIN;
  for (int i = 0; i < count; ++i) {
    if (rects[i].w <= 0 || rects[i].h <= 0) continue;
    top = std::min(top, rects[i].y);
    bottom = std::max(bottom, rects[i].y + rects[i].h);
    by_top.push_back(&rects[i]);
  }
  if (by_top.empty()) return;
  // Every rectangle's top and bottom edge starts or ends a band (marked in a row table: the
  // rows are few, the rectangles many).
  marks.assign(static_cast<size_t>(bottom - top) + 1, 0);
  for (const SDL_Rect* r : by_top) {
    marks[static_cast<size_t>(r->y - top)] = 1;
    marks[static_cast<size_t>(r->y + r->h - top)] = 1;
  }
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i]) edges.push_back(top + static_cast<int>(i));
  }
  const auto higher = [](const SDL_Rect* a, const SDL_Rect* b) { return a->y < b->y; };
  if (!std::is_sorted(by_top.begin(), by_top.end(), higher))
    std::stable_sort(by_top.begin(), by_top.end(), higher);
  size_t next = 0;     // the first rectangle of by_top not yet active
  size_t band_at = 0;  // where the last band's rectangles start in `out`
  int band_count = 0;  // how many it has (0: no band above to join)
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int y0 = edges[e], y1 = edges[e + 1];
    // The rectangles across this band, kept in order of their left edges.
    std::erase_if(active, [&](const SDL_Rect* r) { return r->y + r->h <= y0; });
    for (; next < by_top.size() && by_top[next]->y <= y0; ++next) {
      const SDL_Rect* r = by_top[next];
      active.insert(
          std::upper_bound(active.begin(), active.end(), r,
                           [](const SDL_Rect* a, const SDL_Rect* b) { return a->x < b->x; }),
          r);
    }
    if (active.empty()) {
      band_count = 0;
      continue;
    }
    spans.clear();
    for (const SDL_Rect* r : active) {
      if (!spans.empty() && r->x <= spans.back().second) {
        spans.back().second = std::max(spans.back().second, r->x + r->w);
      } else {
        spans.emplace_back(r->x, r->x + r->w);
      }
    }
    // The same spans as the band just above, which ends here: that band grows.
    bool same =
        band_count == static_cast<int>(spans.size()) && out[band_at].y + out[band_at].h == y0;
    for (size_t i = 0; same && i < spans.size(); ++i) {
      const SDL_Rect& above = out[band_at + i];
      same = above.x == spans[i].first && above.x + above.w == spans[i].second;
    }
    if (same) {
      for (size_t i = 0; i < spans.size(); ++i) out[band_at + i].h = y1 - out[band_at + i].y;
      continue;
    }
    band_at = out.size();
    band_count = static_cast<int>(spans.size());
    for (const auto& [x0, x1] : spans) out.push_back({x0, y0, x1 - x0, y1 - y0});
  }
}

std::unique_ptr<X11Surface> X11Surface::Open(SDL_Window* window, std::string& why) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    why = "not an X11 window";
    return nullptr;
  }
  Display* display = info.info.x11.display;
  int event_base = 0, error_base = 0, opcode = 0;
  if (!XQueryExtension(display, "MIT-SHM", &opcode, &event_base, &error_base) ||
      !XShmQueryExtension(display)) {
    why = "the X server has no MIT-SHM";
    return nullptr;
  }
  if (!LocalDisplay(display)) {
    why = "the X server is not on this machine";
    return nullptr;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
    why = "the window's attributes cannot be read";
    return nullptr;
  }
  std::unique_ptr<X11Surface> result(new X11Surface(window));
  State& s = *result->state_;
  s.display = display;
  s.window = info.info.x11.window;
  s.visual = attributes.visual;
  s.depth = attributes.depth;
  s.shm_opcode = opcode;
  // SDL takes a DirectColor visual where there is one (with a colour map of straight ramps).
  if ((s.visual->c_class != TrueColor && s.visual->c_class != DirectColor) ||
      (s.depth != 24 && s.depth != 32)) {
    why = "the window's visual is not of 24-bit colour";
    return nullptr;
  }
  XGCValues values{};
  values.graphics_exposures = False;
  if (!Trapped(s, why, [&] { s.gc = XCreateGC(display, s.window, GCGraphicsExposures, &values); }))
    return nullptr;
  // An image now, so that a server that shares no memory with this process shows at once.
  if (!result->Get()) {
    why = result->error_;
    return nullptr;
  }
  return result;
}

X11Surface::X11Surface(SDL_Window* window) : window_(window), state_(std::make_unique<State>()) {}

void X11Surface::Settle() {
  SettlePush(*state_, error_);
}

X11Surface::~X11Surface() {
  State& s = *state_;
  if (!s.display) return;
  FreeImage(s);
  std::string ignored;
  Trapped(s, ignored, [&] {
    if (s.gc) XFreeGC(s.display, s.gc);
  });
}

SDL_Surface* X11Surface::Get() {
  State& s = *state_;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  // Nothing is drawn into the image while the server may still read it.
  if (!SettlePush(s, error_)) return nullptr;
  if (s.surface && s.surface->w == w && s.surface->h == h) return s.surface;
  FreeImage(s);
  s.image = XShmCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, nullptr,
                            &s.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!s.image || s.image->bits_per_pixel != 32) {
    error_ = "no 32-bit shared-memory image";
    FreeImage(s);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(s.image->bytes_per_line) * static_cast<size_t>(h);
  // Readable by this user only; the server takes it read-only.
  s.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s.shm.shmid < 0) {
    error_ = std::string("no shared memory (") + std::strerror(errno) + ")";
    FreeImage(s);
    return nullptr;
  }
  s.shm.shmaddr = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
  if (s.shm.shmaddr == reinterpret_cast<char*>(-1)) {
    error_ = std::string("shared memory cannot be mapped (") + std::strerror(errno) + ")";
    shmctl(s.shm.shmid, IPC_RMID, nullptr);
    FreeImage(s);
    return nullptr;
  }
  s.image->data = s.shm.shmaddr;
  s.shm.readOnly = True;
  const bool attached = Trapped(s, error_, [&] { XShmAttach(s.display, &s.shm); });
  // Once both have it mapped, the segment goes as soon as both let go.
  shmctl(s.shm.shmid, IPC_RMID, nullptr);
  if (!attached) {
    FreeImage(s);
    return nullptr;
  }
  s.attached = true;
  std::memset(s.image->data, 0, bytes);
  s.surface = SDL_CreateRGBSurfaceFrom(
      s.image->data, w, h, 32, s.image->bytes_per_line, static_cast<Uint32>(s.image->red_mask),
      static_cast<Uint32>(s.image->green_mask), static_cast<Uint32>(s.image->blue_mask), 0);
  if (!s.surface) {
    error_ = SDL_GetError();
    FreeImage(s);
    return nullptr;
  }
  return s.surface;
}

bool X11Surface::Update(const SDL_Rect* rects, int count, bool full, uint64_t list_id) {
  State& s = *state_;
  if (!s.surface) return false;
  if (!full && list_id != 0) {
    // Rectangles seen before (a colour cycling over a still picture): their GC holds their
    // clip list, so only the image goes.
    for (const State::KeptClip& k : s.kept) {
      if (k.id != list_id) continue;
      return Pushed(s, error_, [&] { Put(s, k.gc, k.x0, k.y0, k.x1, k.y1); });
    }
  }
  const int w = s.surface->w, h = s.surface->h;
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  s.clip.clear();
  if (full) {
    x0 = y0 = 0;
    x1 = w;
    y1 = h;
  } else {
    s.clipped.clear();
    for (int i = 0; i < count; ++i) {
      const int rx0 = std::max(rects[i].x, 0), ry0 = std::max(rects[i].y, 0);
      const int rx1 = std::min(rects[i].x + rects[i].w, w);
      const int ry1 = std::min(rects[i].y + rects[i].h, h);
      if (rx1 > rx0 && ry1 > ry0) s.clipped.push_back({rx0, ry0, rx1 - rx0, ry1 - ry0});
    }
    YXBandedRects(s.clipped.data(), static_cast<int>(s.clipped.size()), s.banded);
    for (const SDL_Rect& r : s.banded) {
      const int rx0 = r.x, ry0 = r.y, rx1 = r.x + r.w, ry1 = r.y + r.h;
      s.clip.push_back({static_cast<short>(rx0), static_cast<short>(ry0),
                        static_cast<unsigned short>(rx1 - rx0),
                        static_cast<unsigned short>(ry1 - ry0)});
      x0 = std::min(x0, rx0);
      y0 = std::min(y0, ry0);
      x1 = std::max(x1, rx1);
      y1 = std::max(y1, ry1);
    }
    if (s.clip.empty()) return true;
  }
  // One request for all the rectangles: the clip list keeps the server to their pixels. In the
  // banded form the server takes it as it is: an unsorted list it would sort and merge itself,
  // at a cost that measured more than the per-rectangle requests this one request replaces.
  // A list that will come again gets a GC of its own, which keeps its clip on the server.
  // The next drawing waits (SettlePush) until the server is done reading the memory.
  const bool keep = !full && list_id != 0;
  GC gc = s.gc;
  const bool ok = Pushed(s, error_, [&] {
    if (keep) {
      XGCValues values{};
      values.graphics_exposures = False;
      gc = XCreateGC(s.display, s.window, GCGraphicsExposures, &values);
    }
    if (full || s.clip.size() == 1) {
      XSetClipMask(s.display, gc, None);
    } else {
      XSetClipRectangles(s.display, gc, 0, 0, s.clip.data(), static_cast<int>(s.clip.size()),
                         YXBanded);
    }
    Put(s, gc, x0, y0, x1, y1);
  });
  if (keep && ok) {
    if (s.kept.size() < kMaxKeptClips) {
      s.kept.push_back({list_id, gc, x0, y0, x1, y1});
    } else {
      XFreeGC(s.display, s.kept[s.kept_next].gc);
      s.kept[s.kept_next] = {list_id, gc, x0, y0, x1, y1};
      s.kept_next = (s.kept_next + 1) % kMaxKeptClips;
    }
  }
  return ok;
}

}  // namespace platform::sdl
