// Turns the display's Screen into the RGB picture a player sees, at the mode's native size.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"

namespace platform {

// The text screen is 80 x 25 cells of 9 x 16 pixels.
constexpr int kTextCellWidth = 9;
constexpr int kTextCellHeight = 16;
constexpr int kTextPixelWidth = Screen::kTextCols * kTextCellWidth;    // 720
constexpr int kTextPixelHeight = Screen::kTextRows * kTextCellHeight;  // 400

struct RenderOptions {
  bool cursorOn = true;  // draw the text cursor when the screen says it is visible
  bool blinkOn = true;   // show characters whose attribute has the blink bit
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // RGB888, row-major, stride 3 * width
};

// Native picture size: 640x480, 320x200, 720x400 for the text screen, 0x0 before any mode.
void NativeSize(const Screen& screen, int& width, int& height);

// A 6-bit colour register component as 8 bits (0 -> 0, 63 -> 255).
constexpr uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Renders the whole screen into `out` (3 * width * height bytes of NativeSize) with the live
// palette. Text cells use the 8x16 font; characters 192..223 repeat their eighth column into the
// ninth, all others leave it in the background colour.
void RenderRgb(const Screen& screen, const RenderOptions& options, uint8_t* out);

// The same into a new image.
RgbImage RenderRgb(const Screen& screen, const RenderOptions& options = {});

}  // namespace platform
