// Small helpers for tests of the display services.
#pragma once

#include <cstddef>

#include "machine/display.h"

namespace testing_support {

// Switches to `mode` from another mode, so that the mode starts fresh.
inline void FreshMode(platform::Mode mode) {
  using platform::Mode;
  platform::SetMode(mode == Mode::Mode640x480 ? Mode::Mode320x200 : Mode::Mode640x480);
  platform::SetMode(mode);
}

// How many pixels of the current graphics screen have `colour`.
inline int CountColour(int colour) {
  const auto& s = platform::GetScreen();
  int n = 0;
  for (int i = 0; i < s.width * s.height; ++i) n += s.pixels[static_cast<size_t>(i)] == colour;
  return n;
}

}  // namespace testing_support
