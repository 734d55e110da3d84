// Loaders that decode the image part of the built-in data list into the picture tables.
#include "data/images.h"

#include <charconv>
#include <string_view>

#include "data/builtin_data.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace data {

CellImage ParachuteImage;
CellImage ExplosionImage;
CellImage AcidDropImage;
CellImage LadderImage;
SoldierPoses SoldierImage;
HelicopterPicture HelicopterImage;
BlockFontTable BlockFont;
OutlineGlyphTable OutlineGlyphs;

namespace {

int16_t NextPixel() {
  return static_cast<int16_t>(platform::RoundEven(NextDataNumber()));
}

// A run item of the outline glyph code: "x" is 14, an empty item 1, otherwise its number.
int RunLength(std::string_view item) {
  if (item == "x") return 14;
  if (item.empty()) return 1;
  int value = 0;
  std::from_chars(item.data(), item.data() + item.size(), value);
  return value;
}

}  // namespace

void LoadImageTables() {
  CellImage* const images[] = {&ParachuteImage, &ExplosionImage,       &AcidDropImage,
                               &LadderImage,    &SoldierImage.Pose(1), &SoldierImage.Pose(2)};
  for (int n = 1; n <= 6; ++n) {
    for (int y = 1; y <= kCellImageSize; ++y) {
      for (int x = 1; x <= kCellImageSize; ++x) {
        int16_t v = NextPixel();
        // The white of the parachute and the light green of the soldier are stored as 2.
        if (n == 1 && v == 2) v = 15;
        if ((n == 5 || n == 6) && v == 2) v = 10;
        images[n - 1]->Set(x, y, v);
      }
    }
  }
  for (int y = kHelicopterFirstRow; y <= kHelicopterLastRow; ++y) {
    for (int x = 1; x <= kHelicopterWidth; ++x) {
      int16_t v = NextPixel();
      // Camouflage: green or light green, one draw of the generator per pixel.
      if (v == 4) v = static_cast<int16_t>(2 + 8 * static_cast<int>(platform::Random() * 2));
      if (x <= kCellImageSize) {
        HelicopterImage.left.Set(x, y, v);
      } else {
        HelicopterImage.right.Set(x - kCellImageSize, y, v);
      }
    }
  }
}

void LoadBlockFont() {
  // B, C, D, E, N..U, Y, the digits 0..9, colon and minus.
  static constexpr int kCodes[] = {2,  3,  4,  5,  14, 15, 16, 17, 18, 19, 20, 21, 25,
                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
  BlockFont = BlockFontTable{};
  for (const int c : kCodes) {
    for (int j = 1; j <= kBlockFontSize; ++j) {
      for (int k = 1; k <= kBlockFontSize; ++k) {
        BlockFont.Set(c, k, j, static_cast<float>(NextDataNumber()));
      }
    }
  }
}

void LoadOutlineGlyphs() {
  // Columns 2..18 of rows 1..19 of the five glyphs, in that order, are coded as runs that
  // alternate between clear and set, starting with clear.
  constexpr int kCodedPixels = kOutlineGlyphCount * kOutlineGlyphSize * (kOutlineGlyphSize - 2);
  OutlineGlyphs = OutlineGlyphTable{};
  int g = 1;
  int x = 1;
  int y = 1;
  int p = 1;
  bool run_set = true;
  while (true) {
    const int t = RunLength(NextDataItem());
    run_set = !run_set;
    for (int i = 0; i < t; ++i) {
      ++x;
      if (x == kOutlineGlyphSize) {
        x = 2;
        ++y;
        if (y == kOutlineGlyphSize + 1) {
          y = 1;
          ++g;
          x = 2;
        }
      }
      // A run that overshoots the last glyph belongs to no glyph.
      if (g <= kOutlineGlyphCount) OutlineGlyphs.Set(g, x, y, run_set);
      ++p;
    }
    if (p >= kCodedPixels + 1) break;
  }
  // The corners of the base line join neighbouring letters.
  for (int glyph = 1; glyph <= kOutlineGlyphCount; ++glyph) {
    OutlineGlyphs.Set(glyph, 1, kOutlineGlyphSize, true);
    OutlineGlyphs.Set(glyph, kOutlineGlyphSize, kOutlineGlyphSize, true);
  }
}

}  // namespace data
