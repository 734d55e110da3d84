// The window's size on the screen: --scale, or the largest whole factor that fits.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
constexpr int kDecorationAllowance = 48;  // title bar and frame around the window

}  // namespace

int WindowScale(int requested, bool on_wayland) {
  // The largest whole factor whose window, with its title bar and frame, fits the screen's
  // usable area (at least 1); unknown when the display tells neither that area nor its size.
  SDL_Rect usable{};
  SDL_DisplayMode desktop{};
  bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  if (!known && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    usable = {0, 0, desktop.w, desktop.h};
    known = true;
  }
  if (known && on_wayland) {
    const int device_pixels_per_unit = WaylandOutputScale();
    usable.w /= device_pixels_per_unit;
    usable.h /= device_pixels_per_unit;
  }
  const int fits = known ? std::max(1, std::min(usable.w / kBaseWidth,
                                                (usable.h - kDecorationAllowance) / kBaseHeight))
                         : 0;
  if (requested <= 0) return known ? std::min(fits, 2) : 2;
  if (!known || requested <= fits) return requested;
  std::fprintf(stderr,
               "vorkat: --scale %d does not fit the screen (%dx%d usable): using --scale %d\n",
               requested, usable.w, usable.h, fits);
  return fits;
}

}  // namespace platform::sdl
