// The picture tables built once at start-up from the image data: cell images, helicopter, fonts.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace data {

constexpr int kCellImageSize = 14;  // pixels per side of a well cell picture

// A 14x14 picture of palette indices; pixel (x, y) with x = 1..14 from the left, y = 1..14 from
// the top. Value 0 is transparent where the drawer treats it so.
struct CellImage {
  std::array<int16_t, kCellImageSize * kCellImageSize> pixels{};

  int16_t operator()(int x, int y) const { return pixels[Index(x, y)]; }
  void Set(int x, int y, int16_t value) { pixels[Index(x, y)] = value; }

  static std::size_t Index(int x, int y) {
    assert(x >= 1 && x <= kCellImageSize && y >= 1 && y <= kCellImageSize);
    return static_cast<std::size_t>((y - 1) * kCellImageSize + (x - 1));
  }
};

// The soldier's two poses: 1 standing, 2 with both arms raised.
struct SoldierPoses {
  std::array<CellImage, 2> poses{};

  const CellImage& Pose(int pose) const { return poses[PoseIndex(pose)]; }
  CellImage& Pose(int pose) { return poses[PoseIndex(pose)]; }
  int16_t operator()(int pose, int x, int y) const { return Pose(pose)(x, y); }

  static std::size_t PoseIndex(int pose) {
    assert(pose == 1 || pose == 2);
    return static_cast<std::size_t>(pose - 1);
  }
};

constexpr int kHelicopterWidth = 28;    // columns 1..28, over two cells side by side
constexpr int kHelicopterFirstRow = 2;  // the picture has rows 2..14; row 1 stays 0
constexpr int kHelicopterLastRow = 14;

// The helicopter, facing right, as two cell-sized halves: left = columns 1..14, right = columns
// 15..28, both with rows 2..14 filled and row 1 all 0.
struct HelicopterPicture {
  CellImage left;
  CellImage right;

  // Pixel (x, y) of the whole picture, x = 1..28, y = 2..14.
  int16_t operator()(int x, int y) const {
    assert(x >= 1 && x <= kHelicopterWidth && y >= kHelicopterFirstRow && y <= kHelicopterLastRow);
    return x <= kCellImageSize ? left(x, y) : right(x - kCellImageSize, y);
  }
};

constexpr int kBlockFontCodes = 41;  // 1..26 letters A..Z, 30..39 digits, 40 colon, 41 minus
constexpr int kBlockFontSize = 5;

// The 5x5 block font: entry (c, k, j) for character code c = 1..41, column k = 1..5 from the
// left, row j = 1..5 from the top. Entries are reals (0 or 1); codes without a glyph are all 0.
struct BlockFontTable {
  std::array<float, kBlockFontCodes * kBlockFontSize * kBlockFontSize> cells{};

  float operator()(int c, int k, int j) const { return cells[Index(c, k, j)]; }
  bool IsSet(int c, int k, int j) const { return (*this)(c, k, j) != 0.0f; }
  void Set(int c, int k, int j, float value) { cells[Index(c, k, j)] = value; }

  static std::size_t Index(int c, int k, int j) {
    assert(c >= 1 && c <= kBlockFontCodes && k >= 1 && k <= kBlockFontSize && j >= 1 &&
           j <= kBlockFontSize);
    return static_cast<std::size_t>(((c - 1) * kBlockFontSize + (j - 1)) * kBlockFontSize +
                                    (k - 1));
  }
};

constexpr int kOutlineGlyphCount = 5;  // glyphs 1..5, named A..E in a text
constexpr int kOutlineGlyphSize = 19;

// The large outline letters: pixel (g, x, y) of glyph g, x and y = 1..19, x to the right and y
// downwards. Glyph numbers outside 1..5 (the letters F..Z) have no glyph and read as clear.
struct OutlineGlyphTable {
  std::array<uint8_t, kOutlineGlyphCount * kOutlineGlyphSize * kOutlineGlyphSize> pixels{};

  bool operator()(int g, int x, int y) const {
    if (g < 1 || g > kOutlineGlyphCount) return false;
    return pixels[Index(g, x, y)] != 0;
  }
  void Set(int g, int x, int y, bool on) { pixels[Index(g, x, y)] = on ? 1 : 0; }

  static std::size_t Index(int g, int x, int y) {
    assert(g >= 1 && g <= kOutlineGlyphCount && x >= 1 && x <= kOutlineGlyphSize && y >= 1 &&
           y <= kOutlineGlyphSize);
    return static_cast<std::size_t>(((g - 1) * kOutlineGlyphSize + (y - 1)) * kOutlineGlyphSize +
                                    (x - 1));
  }
};

// The tables, filled by the loaders below and read-only afterwards.
extern CellImage ParachuteImage;   // image 1
extern CellImage ExplosionImage;   // image 2
extern CellImage AcidDropImage;    // image 3, drawn whole (its 0 pixels paint black)
extern CellImage LadderImage;      // image 4
extern SoldierPoses SoldierImage;  // images 5 and 6
extern HelicopterPicture HelicopterImage;
extern BlockFontTable BlockFont;
extern OutlineGlyphTable OutlineGlyphs;

// Each loader reads the next items of the built-in data list (see builtin_data.h); the program
// calls them once, in this order, before seeding the random generator.
// The six cell images and the helicopter; every camouflage pixel takes 2 or 10 from
// platform::Random().
void LoadImageTables();
// The 25 characters of the block font; all other codes are cleared to 0.
void LoadBlockFont();
// The five outline glyphs from their run-length code.
void LoadOutlineGlyphs();

}  // namespace data
