// Turns the display's Screen into the RGB picture a player sees, at the mode's native size.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "present/shared.h"
#include "present/text_cell.h"

namespace platform {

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

// Renders the whole screen into `out` (3 * width * height bytes of NativeSize) with the live
// palette. Text cells show what TextCellLine says.
void RenderRgb(const Screen& screen, const RenderOptions& options, uint8_t* out);

// The same into a new image.
RgbImage RenderRgb(const Screen& screen, const RenderOptions& options = {});

}  // namespace platform
