// Screen -> RGB rendering (graphics and 9-pixel text cells) and the PNG files of the shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "backends/headless/png_io.h"
#include "base/font.h"
#include "present/render_rgb.h"
#include "support/bench_run.h"

namespace {

using platform::Mode;
using platform::RgbImage;
using platform::Screen;

// Pixels lie row by row, three bytes each with no padding, so (7, 5) in a picture 320 wide starts
// at byte 3 * (5 * 320 + 7) = 4821. There is no bounds check: x and y must lie inside the image.
std::array<uint8_t, 3> At(const RgbImage& image, int x, int y) {
  const size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x);
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

// Pixels and registers stay as a fresh Screen has them; the tests below count on unset ones being
// 0, which renders as black.
std::unique_ptr<Screen> GraphicsScreen(Mode mode, int width, int height) {
  auto screen = std::make_unique<Screen>();
  screen->mode = mode;
  screen->width = width;
  screen->height = height;
  return screen;
}

// Blank cells in attribute 0x07, register 7 on register 0. Registers 1 and 14 are set as well for
// attribute 0x1e, whose high digit picks the background and low digit the foreground; a test that
// uses another colour must set its register first.
std::unique_ptr<Screen> TextScreen() {
  auto screen = std::make_unique<Screen>();
  screen->mode = Mode::ModeText80x25;
  screen->chars.fill(' ');
  screen->attrs.fill(0x07);
  screen->palette[0] = {0, 0, 0};
  screen->palette[1] = {0, 0, 42};
  screen->palette[7] = {42, 42, 42};
  screen->palette[14] = {63, 63, 21};
  return screen;
}

// The top value must reach full brightness: 63 gives 255, where a plain shift by two would stop at
// 252.
TEST(RenderRgb, ExpandsSixBitComponents) {
  EXPECT_EQ(platform::Expand6(0), 0);
  EXPECT_EQ(platform::Expand6(21), 85);
  EXPECT_EQ(platform::Expand6(42), 170);
  EXPECT_EQ(platform::Expand6(63), 255);
}

TEST(RenderRgb, GraphicsPixelsShowTheirRegisterNow) {
  auto screen = GraphicsScreen(Mode::Mode320x200, 320, 200);
  screen->pixels[5 * 320 + 7] = 200;
  screen->palette[200] = {63, 21, 1};
  RgbImage image = platform::RenderRgb(*screen);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(At(image, 7, 5), (std::array<uint8_t, 3>{255, 85, 4}));
  EXPECT_EQ(At(image, 8, 5), (std::array<uint8_t, 3>{0, 0, 0}));
  // A register change recolours every pixel of that attribute.
  screen->palette[0] = {0, 0, 63};
  // An RgbImage is a snapshot, so a register change shows only after rendering again. The corner
  // pixel was never written and so has attribute 0, which is now blue.
  image = platform::RenderRgb(*screen);
  EXPECT_EQ(At(image, 319, 199), (std::array<uint8_t, 3>{0, 0, 255}));
}

TEST(RenderRgb, NativeSizes) {
  struct Case {
    Mode mode;
    int width, height, expectW, expectH;
  };
  // The text mode takes its size from the cells, 80 * 9 by 25 * 16, and not from width and height,
  // which are 0 here.
  for (const Case& c :
       {Case{Mode::Mode640x480, 640, 480, 640, 480}, Case{Mode::Mode320x200, 320, 200, 320, 200},
        Case{Mode::ModeText80x25, 0, 0, 720, 400}, Case{Mode::None, 0, 0, 0, 0}}) {
    auto screen = GraphicsScreen(c.mode, c.width, c.height);
    // Starting at -1 makes the Mode::None case fail if NativeSize leaves its outputs untouched
    // instead of writing 0.
    int w = -1, h = -1;
    platform::NativeSize(*screen, w, h);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
  }
}

// Checks one 9x16 cell against the font: eight glyph columns, then the ninth.
void ExpectCell(const RgbImage& image, int row, int col, uint8_t ch, std::array<uint8_t, 3> fg,
                std::array<uint8_t, 3> bg, bool ninth_repeats) {
  for (int y = 0; y < 16; ++y) {
    const uint8_t bits = platform::kFont8x16[ch][y];
    for (int x = 0; x < 9; ++x) {
      // Bit 7 is the leftmost column. The ninth column has no bit of its own: it copies bit 0, the
      // eighth column, or shows the background.
      const bool on = x < 8 ? (bits & (0x80 >> x)) != 0 : ninth_repeats && (bits & 1) != 0;
      ASSERT_EQ(At(image, col * 9 + x, row * 16 + y), on ? fg : bg)
          << "char " << int{ch} << " x " << x << " y " << y;
    }
  }
}

// Codes 192 to 223 repeat their eighth column in the ninth. The list holds both ends of that range
// and the codes just outside it, 191 and 224.
TEST(RenderRgb, TextCellsUseTheFontAndTheNinthColumnRule) {
  auto screen = TextScreen();
  const std::array<uint8_t, 3> yellow{255, 255, 85}, blue{0, 0, 170}, grey{170, 170, 170},
      black{0, 0, 0};
  // 'A', a horizontal line, a full block and a light shade, yellow on blue.
  const uint8_t chars[] = {'A', 196, 219, 176, 191, 192, 223, 224};
  // Cell 80 is the start of the second row, which ExpectCell, counting from 0, calls row 1.
  for (int i = 0; i < 8; ++i) {
    screen->chars[static_cast<size_t>(80 + i)] = chars[i];
    screen->attrs[static_cast<size_t>(80 + i)] = 0x1e;
  }
  RgbImage image = platform::RenderRgb(*screen);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  for (int i = 0; i < 8; ++i)
    ExpectCell(image, 1, i, chars[i], yellow, blue, chars[i] >= 192 && chars[i] <= 223);
  ExpectCell(image, 0, 0, ' ', grey, black, false);
  // The horizontal line joins across the ninth column.
  int line_y = -1;
  // The height of the line is looked up in the font, so the check holds wherever the glyph draws
  // it; -1 means that no row is filled.
  for (int y = 0; y < 16; ++y)
    if (platform::kFont8x16[196][y] == 0xff) line_y = y;
  ASSERT_GE(line_y, 0);
  // Code 196 stands in column 1, whose cell starts at x = 9, so its ninth column is x = 17.
  EXPECT_EQ(At(image, 9 + 8, 16 + line_y), yellow);
}

// With bit 7 taken as background, 0x9e would pick register 9, which this screen does not set,
// instead of register 1. The full block makes the sampled point a foreground pixel, so hiding it
// has to uncover the blue.
TEST(RenderRgb, BlinkBitIsNotBackgroundAndHidesOnlyWhenAsked) {
  auto screen = TextScreen();
  screen->chars[0] = 219;
  screen->attrs[0] = 0x80 | 0x1e;  // blinking yellow on blue (bit 7 is not background)
  RgbImage on = platform::RenderRgb(*screen);
  EXPECT_EQ(At(on, 4, 4), (std::array<uint8_t, 3>{255, 255, 85}));
  RgbImage off = platform::RenderRgb(*screen, {.cursorOn = true, .blinkOn = false});
  EXPECT_EQ(At(off, 4, 4), (std::array<uint8_t, 3>{0, 0, 170}));
}

TEST(RenderRgb, VisibleCursorUnderlinesItsCell) {
  auto screen = TextScreen();
  screen->cursorRow = 3;
  screen->cursorCol = 5;
  screen->cursorVisible = true;
  // The cursor position counts from 1: row 3, column 5 is the cell whose corner is at x = 36, y =
  // 32.
  const int x0 = 4 * 9, y0 = 2 * 16;
  const std::array<uint8_t, 3> grey{170, 170, 170}, black{0, 0, 0};
  RgbImage image = platform::RenderRgb(*screen);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(At(image, x0 + x, y0 + 14), grey);
    EXPECT_EQ(At(image, x0 + x, y0 + 15), grey);
    EXPECT_EQ(At(image, x0 + x, y0 + 13), black);
  }
  EXPECT_EQ(At(image, x0 + 9, y0 + 15), black);  // the next cell
  screen->cursorVisible = false;
  // The cursor needs both switches: the screen's cursorVisible and the cursorOn of the render
  // options. Either one off leaves the cell blank.
  EXPECT_EQ(At(platform::RenderRgb(*screen), x0, y0 + 15), black);
  screen->cursorVisible = true;
  EXPECT_EQ(At(platform::RenderRgb(*screen, {.cursorOn = false}), x0, y0 + 15), black);
}

TEST(Png, WritesAndReadsBackEveryPixel) {
  const std::string dir = bench_support::TempDir("png");
  RgbImage image;
  image.width = 3;
  image.height = 2;
  // The rows and the colour channels differ, so swapped rows or a red and blue exchange would show
  // in the comparison.
  image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 128, 64, 32};
  const std::string path = dir + "/small.png";
  ASSERT_TRUE(platform::bench::WritePng(path, image));
  RgbImage back;
  ASSERT_TRUE(platform::bench::ReadPng(path, back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, image.rgb);
}

TEST(Png, FailuresLeaveNoFile) {
  const std::string dir = bench_support::TempDir("png-fail");
  RgbImage image;
  image.width = 1;
  image.height = 1;
  image.rgb = {1, 2, 3};
  // The directory "missing" is never made, so the path cannot be opened; the next call fails on
  // the picture itself, which has no pixels.
  EXPECT_FALSE(platform::bench::WritePng(dir + "/missing/x.png", image));
  EXPECT_FALSE(platform::bench::WritePng(dir + "/empty.png", RgbImage{}));
  EXPECT_FALSE(std::filesystem::exists(dir + "/empty.png"));
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ReadPng opens the file.
  std::ofstream(dir + "/not.png") << "not a picture";
  RgbImage back;
  EXPECT_FALSE(platform::bench::ReadPng(dir + "/not.png", back));
  EXPECT_FALSE(platform::bench::ReadPng(dir + "/none.png", back));
}

}  // namespace
