// Benchmark floor: the least a window program can do to show a picture that changes FPS times
// a second by PIXELS window pixels each time; scripts/bench-desktop measures its CPU.
//
// Usage: floor_bench FPS PIXELS SECONDS
//
// It opens a 1280x960 window (a software surface, as VORKAT uses), sleeps in the event wait
// until the next change is due, converts PIXELS indexed pixels into the surface and pushes
// that rectangle to the window: one wake-up, one copy and one push per change, nothing else.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor_bench FPS PIXELS SECONDS\n");
    return 2;
  }
  const double fps = std::atof(argv[1]);
  const long pixels = std::atol(argv[2]);
  const double seconds = std::atof(argv[3]);
  if (fps <= 0 || pixels < 0 || seconds <= 0) {
    std::fprintf(stderr, "floor_bench: FPS and SECONDS must be above 0, PIXELS at least 0\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "floor_bench: %s\n", SDL_GetError());
    return 1;
  }
  constexpr int kWidth = 1280, kHeight = 960;
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "floor_bench: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "floor_bench: no 32-bit window surface\n");
    return 1;
  }
  SDL_UpdateWindowSurface(window);
  // The changed pixels as one rectangle as wide as the window allows.
  const int w = static_cast<int>(std::clamp<long>(pixels, 1, kWidth));
  const int h = static_cast<int>(std::clamp<long>((pixels + w - 1) / w, 0, kHeight));
  std::vector<uint8_t> indexed(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 1)));
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) {
    const auto level = static_cast<Uint8>(i * 16);
    palette[i] = SDL_MapRGB(surface->format, level, static_cast<Uint8>(255 - level), 128);
  }
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t start = SDL_GetPerformanceCounter();
  const auto period = static_cast<uint64_t>(static_cast<double>(frequency) / fps);
  const auto end = start + static_cast<uint64_t>(seconds * static_cast<double>(frequency));
  uint64_t next = start + period;
  uint8_t colour = 0;
  for (;;) {
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now >= end) break;
    if (now < next) {
      SDL_Event event;
      const auto ms = static_cast<int>((next - now) * 1000 / frequency) + 1;
      if (SDL_WaitEventTimeout(&event, ms) && event.type == SDL_QUIT) break;
      continue;
    }
    next += period;
    if (h == 0) continue;
    colour = static_cast<uint8_t>((colour + 1) & 15);
    std::fill(indexed.begin(), indexed.end(), colour);
    SDL_LockSurface(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<ptrdiff_t>(y) * surface->pitch);
      const uint8_t* source = indexed.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int x = 0; x < w; ++x) row[x] = palette[source[x]];
    }
    SDL_UnlockSurface(surface);
    const SDL_Rect rect{0, 0, w, h};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
