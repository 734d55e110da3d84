// Renders the indexed or text Screen to RGB888 at native size, shared by the bench's shots.
#include "present/render_rgb.h"

#include <array>

namespace platform {

namespace {

using Rgb = std::array<uint8_t, 3>;

// The mask keeps any attribute inside the 256 registers, and each 6-bit component is widened to 8
// bits: 32 becomes 128 | 2 = 130.
Rgb RegisterColour(const Screen& screen, int attribute) {
  const auto& reg = screen.palette[static_cast<size_t>(attribute & 0xff)];
  return {Expand6(reg[0]), Expand6(reg[1]), Expand6(reg[2])};
}

void RenderGraphics(const Screen& screen, uint8_t* out) {
  // One lookup table per frame: 256 registers, then a straight pass over the pixels.
  std::array<Rgb, 256> colours;
  for (int i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = RegisterColour(screen, i);
  // The pixels are read as one packed run, so the output has no row padding either: at width 320,
  // column 5 of row 1 is i = 325 and starts at byte 975.
  const size_t count = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  for (size_t i = 0; i < count; ++i) {
    const Rgb& c = colours[screen.pixels[i]];
    out[3 * i] = c[0];
    out[3 * i + 1] = c[1];
    out[3 * i + 2] = c[2];
  }
}

void RenderText(const Screen& screen, const RenderOptions& options, uint8_t* out) {
  const size_t stride = 3 * static_cast<size_t>(kTextPixelWidth);
  // The cursor position counts from 1, so a row or column of 0, or one past the screen, leaves the
  // cursor undrawn.
  const bool cursor = options.cursorOn && screen.cursorVisible && screen.cursorRow >= 1 &&
                      screen.cursorRow <= Screen::kTextRows && screen.cursorCol >= 1 &&
                      screen.cursorCol <= Screen::kTextCols;
  for (int row = 0; row < Screen::kTextRows; ++row) {
    for (int col = 0; col < Screen::kTextCols; ++col) {
      const size_t cell = static_cast<size_t>(row * Screen::kTextCols + col);
      const uint8_t ch = screen.chars[cell];
      const uint8_t attr = screen.attrs[cell];
      const Rgb fg = RegisterColour(screen, attr & 0x0f);
      // Bit 7 is the blink flag, which leaves three bits for the background: attribute 0x9e gives
      // foreground 14, background 1 and a blinking character.
      const Rgb bg = RegisterColour(screen, (attr >> 4) & 0x07);
      const bool visible = (attr & 0x80) == 0 || options.blinkOn;
      const bool cursor_cell = cursor && row == screen.cursorRow - 1 && col == screen.cursorCol - 1;
      for (int y = 0; y < kTextCellHeight; ++y) {
        const uint16_t line = TextCellLine(ch, y, visible, cursor_cell);
        // With a stride of 2160 bytes, the top line of the cell at row 1, column 2 starts at 16 *
        // 2160 + 2 * 9 * 3 = 34614.
        uint8_t* p = out + static_cast<size_t>(row * kTextCellHeight + y) * stride +
                     static_cast<size_t>(col * kTextCellWidth) * 3;
        for (int x = 0; x < kTextCellWidth; ++x) {
          // The mask starts at bit 8 for the leftmost pixel and ends at bit 0 for the ninth.
          const Rgb& c = (line & (0x100 >> x)) != 0 ? fg : bg;
          p[0] = c[0];
          p[1] = c[1];
          p[2] = c[2];
          p += 3;
        }
      }
    }
  }
}

}  // namespace

void NativeSize(const Screen& screen, int& width, int& height) {
  switch (screen.mode) {
    case Mode::Mode640x480:
    case Mode::Mode320x200:
      width = screen.width;
      height = screen.height;
      return;
    case Mode::ModeText80x25:
      width = kTextPixelWidth;
      height = kTextPixelHeight;
      return;
    case Mode::None:
      break;
  }
  // Without a mode the size is 0x0, so the image overload ends up with an empty buffer.
  width = 0;
  height = 0;
}

// Before any mode is set nothing is written, and `out` keeps what it held.
void RenderRgb(const Screen& screen, const RenderOptions& options, uint8_t* out) {
  if (screen.mode == Mode::ModeText80x25) {
    RenderText(screen, options, out);
  } else if (screen.mode != Mode::None) {
    RenderGraphics(screen, out);
  }
}

RgbImage RenderRgb(const Screen& screen, const RenderOptions& options) {
  RgbImage image;
  NativeSize(screen, image.width, image.height);
  // NativeSize has to run first, since the renderers write exactly this many bytes without
  // checking: 720 * 400 * 3 = 864000 for text.
  image.rgb.resize(3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  RenderRgb(screen, options, image.rgb.data());
  return image;
}

}  // namespace platform
