// The text screen's cells as pixels: their size, and the one rule of what a cell shows.
#pragma once

#include <cstdint>

#include "base/font.h"
#include "machine/display.h"

namespace platform {

// The text screen is 80 x 25 cells of 9 x 16 pixels.
constexpr int kTextCellWidth = 9;
constexpr int kTextCellHeight = 16;
constexpr int kTextPixelWidth = Screen::kTextCols * kTextCellWidth;    // 720
constexpr int kTextPixelHeight = Screen::kTextRows * kTextCellHeight;  // 400
// The cursor underlines the cell's last two scan lines.
constexpr int kCursorFirstLine = kTextCellHeight - 2;

// The nine pixels of scan line `y` (0..15) of a cell holding character `ch`, bit 8 the
// leftmost: set where the foreground shows. The glyph is the 8x16 font's; the ninth column
// repeats the eighth for the line-drawing characters 192..223 and is background for all others,
// as on a VGA. A character that is not `visible` (blinking, in its off phase) shows only the
// background; the `cursor` fills its lines whatever the character.
inline uint16_t TextCellLine(uint8_t ch, int y, bool visible, bool cursor) {
  if (cursor && y >= kCursorFirstLine) return 0x1ff;
  if (!visible) return 0;
  const uint8_t bits = kFont8x16[ch][y];
  const bool line_graphics = ch >= 192 && ch <= 223;
  return static_cast<uint16_t>(bits << 1 | (line_graphics ? (bits & 1) : 0));
}

}  // namespace platform
