// Known screens the window tests ask the desktop backend to show (VORKAT_TEST_SCREEN).
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/display.h"

namespace platform::sdl {

// "640": sixteen 40-pixel bars of the default colours, with single pixels that show whether the
// scaling is exact. "320": a diagonal ramp through all 256 registers of a made-up palette.
// "text": every character code in every attribute without blinking; "blink": the same with a
// blinking word and a visible cursor; "glyphs": every character code white on black. Returns
// false for other names.
inline bool MakeTestPattern(std::string_view name, Screen& s) {
  s = Screen{};
  s.version = 1;
  s.fullDirty = true;
  for (size_t i = 0; i < kDefaultPalette16.size(); ++i) s.palette[i] = kDefaultPalette16[i];
  if (name == "640") {
    s.mode = Mode::Mode640x480;
    s.width = 640;
    s.height = 480;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x)
        s.pixels[static_cast<size_t>(y * 640 + x)] = static_cast<uint8_t>(x / 40);
    }
    s.pixels[1 * 640 + 1] = 15;
    s.pixels[478 * 640 + 638] = 0;
    s.pixels[240 * 640 + 100] = 12;
    return true;
  }
  if (name == "320") {
    s.mode = Mode::Mode320x200;
    s.width = 320;
    s.height = 200;
    s.paletteSize = 256;
    for (int i = 0; i < 256; ++i) {
      auto& reg = s.palette[static_cast<size_t>(i)];
      reg = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i / 4) % 64),
             static_cast<uint8_t>(63 - i % 64)};
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        s.pixels[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x + y);
    }
    return true;
  }
  if (name == "glyphs") {
    // Every character code, white on black.
    s.mode = Mode::ModeText80x25;
    for (int cell = 0; cell < Screen::kTextCols * Screen::kTextRows; ++cell) {
      s.chars[static_cast<size_t>(cell)] = static_cast<uint8_t>(cell % 256);
      s.attrs[static_cast<size_t>(cell)] = 0x0f;
    }
    return true;
  }
  if (name == "text" || name == "blink") {
    s.mode = Mode::ModeText80x25;
    for (int cell = 0; cell < Screen::kTextCols * Screen::kTextRows; ++cell) {
      s.chars[static_cast<size_t>(cell)] = static_cast<uint8_t>(cell % 256);
      s.attrs[static_cast<size_t>(cell)] = static_cast<uint8_t>((cell / 3) % 128);
    }
    if (name == "blink") {
      // A blinking word on row 2 and the cursor at row 3, column 5.
      for (int col = 0; col < 6; ++col) s.attrs[static_cast<size_t>(80 + col)] = 0x80 | 0x1e;
      s.cursorVisible = true;
      s.cursorRow = 3;
      s.cursorCol = 5;
    }
    return true;
  }
  return false;
}

}  // namespace platform::sdl
