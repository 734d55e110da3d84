// The built-in code page 437 glyphs: a few pinned rows of the 8x16 and 8x8 fonts.
#include "base/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Glyph16 = std::array<uint8_t, 16>;
using Glyph8 = std::array<uint8_t, 8>;

// Pins a few glyphs of the 8x16 and 8x8 fonts row by row. The helpers copy a glyph out of its
// table into a std::array, so that a whole glyph compares with == against a literal. A byte is one
// row of eight pixels, top row first.
Glyph16 Big(int code) {
  Glyph16 g{};
  for (size_t r = 0; r < 16; ++r) g[r] = platform::kFont8x16[code][r];
  return g;
}

Glyph8 Small(int code) {
  Glyph8 g{};
  for (size_t r = 0; r < 8; ++r) g[r] = platform::kFont8x8[code][r];
  return g;
}

TEST(FontTest, PinnedGlyphs8x16) {
  EXPECT_EQ(Big(65), (Glyph16{0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6,
                              0xc6, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Big(1), (Glyph16{0x00, 0x00, 0x7e, 0x81, 0xa5, 0x81, 0x81, 0xbd, 0x99, 0x81, 0x81, 0x7e,
                             0x00, 0x00, 0x00, 0x00}));
  // This corner is not symmetric, so it pins the bit order: 0x3f sets the low six bits, the line
  // running to the right edge, so the high bit is the leftmost pixel.
  EXPECT_EQ(Big(201), (Glyph16{0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x30, 0x37, 0x36, 0x36, 0x36,
                               0x36, 0x36, 0x36, 0x36, 0x36}));
  for (size_t r = 0; r < 16; ++r) {
    EXPECT_EQ(Big(219)[r], 0xff) << r;
    // Rows alternate 01010101 and 10101010. Both heights are even, so the pattern continues
    // unbroken into the cell below.
    EXPECT_EQ(Big(177)[r], r % 2 == 0 ? 0x55 : 0xaa) << r;
  }
  EXPECT_EQ(Big(32), Glyph16{});
}

TEST(FontTest, PinnedGlyphs8x8) {
  EXPECT_EQ(Small(65), (Glyph8{0x30, 0x78, 0xcc, 0xcc, 0xfc, 0xcc, 0xcc, 0x00}));
  EXPECT_EQ(Small(1), (Glyph8{0x7e, 0x81, 0xa5, 0x81, 0xbd, 0x99, 0x81, 0x7e}));
  EXPECT_EQ(Small(201), (Glyph8{0x00, 0x3f, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36}));
  for (size_t r = 0; r < 8; ++r) {
    EXPECT_EQ(Small(219)[r], 0xff) << r;
    EXPECT_EQ(Small(177)[r], r % 2 == 0 ? 0x55 : 0xaa) << r;
  }
  EXPECT_EQ(Small(32), Glyph8{});
}

}  // namespace
