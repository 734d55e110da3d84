// Checks the picture tables decoded from the built-in image data against their expected pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/builtin_data.h"
#include "data/images.h"
#include "machine/failure.h"
#include "machine/random.h"

namespace {

// LoadAll puts the generator in this state before the camouflage is drawn, so the helicopter comes
// out the same on each load and a test can replay its draws.
constexpr uint32_t kInitialRandomState = 327680;  // the generator's state before seeding

// Expected pictures: one hexadecimal digit per pixel, . = 0, column 1 on the left.
using Picture = std::array<std::string_view, 14>;
// Expected glyphs and block characters: X = set, . = clear.
using Glyph = std::array<std::string_view, 19>;
// One expected block character, five rows of five pixels from top to bottom. Letters are coded by
// their place in the alphabet (B is 2, Y is 25) and digits as 30 plus the digit, so 7 is 37.
struct BlockChar {
  int code;
  std::array<std::string_view, 5> rows;
};

// clang-format off
constexpr Picture kParachute = {
    "....FF11FF....",
    "..FF1FFFF1FF..",
    "1FFFF1FF1FFFF1",
    "F1FF.....FFF1F",
    "FF17......71FF",
    "7..7......7..7",
    ".7..7....7..7.",
    ".7..7....7..7.",
    "..7..7..7..7..",
    "..7..7..7..7..",
    "...7.7..7.7...",
    "...7..77..7...",
    "....7.77.7....",
    "....7.77.7....",
};
constexpr Picture kExplosion = {
    "4.....44....44",
    "44...4444..444",
    "444..4CC444444",
    "444444CCCCCC4.",
    ".44CCCCCEECC4.",
    "..4CEEEEEEEC44",
    ".44CCEEEECCCC4",
    ".4CCEEEEEECC44",
    "44CCCEEEEEC44.",
    "4CCCEECCEEC4..",
    "444CCCCCCCC4..",
    "..4CC4444CC44.",
    ".44C44..444444",
    ".4444....4..44",
};
constexpr Picture kAcidDrop = {
    "......1.......",
    "......11......",
    "......111.....",
    "......121.....",
    ".....11211....",
    ".....12221....",
    "....112A211...",
    "...1122A221...",
    "..11223AA211..",
    "..1223AAA221..",
    "..122AAAA221..",
    "..1122AA221...",
    "...11222211...",
    "....111111....",
};
constexpr Picture kLadder = {
    ".6.........6..",
    ".6........66..",
    "67666666667...",
    "66........66..",
    ".6.........6..",
    ".76666666667..",
    ".6.........6..",
    ".6.........6..",
    ".6.........6..",
    "676666666667..",
    "6.........6...",
    "6.........6...",
    "676666666676..",
    ".6.........6..",
};
// The two poses differ in rows 4 to 9, where the arms move: the D pixels sit in row 9 here and in
// row 4 of pose 2. Rows 1 to 3 and 10 to 14 are the same in both.
constexpr Picture kSoldierPose1 = {
    ".....8888.....",
    "....888888....",
    ".....C99C.....",
    ".....CCCC.....",
    "......CC......",
    "....AAA87A....",
    "...8A8AAAA7...",
    "..A7.78AA.8A..",
    "..D..AA78..D..",
    ".....8AAA.....",
    ".....7A8A.....",
    "....8A..7A....",
    "....7A..A8....",
    "...666..666...",
};
constexpr Picture kSoldierPose2 = {
    ".....8888.....",
    "....888888....",
    ".....C99C.....",
    "..D..CCCC..D..",
    "..A7..CC..8A..",
    "...8AAA87A7...",
    "...8A8AAAA....",
    ".....78AA.....",
    ".....AA78.....",
    ".....8AAA.....",
    ".....7A8A.....",
    "....8A..7A....",
    "....7A..A8....",
    "...666..666...",
};
// Rows 2..14; r is a camouflage pixel.
constexpr std::array<std::string_view, 13> kHelicopter = {
    "...............FF...........",
    "..............rrrrrrrr......",
    "2r..........rrrrrrrrrr11....",
    "rr7.........rrrrr...rr111...",
    "r777.......rrrrrr...rrr111..",
    "77877......rrrrrr...rrr111..",
    "r777rrrrrrrrrrrrr....rrr11..",
    "rr7rrrrrrrrrrrrrr....rrrrr..",
    "...........rrrrrr....rr88888",
    "............rrrrrrrrrrrrrr..",
    ".............rrrrrrrrrrrr...",
    "...............r......r...8.",
    "...........8888888888888888.",
};
// Entry g - 1 is glyph number g, and the letter beside it is that number's place in the alphabet.
// Strings run along x, so a pixel is found as [g - 1][y - 1][x - 1].
constexpr std::array<Glyph, 5> kOutlineGlyphs = {{
    {  // A
        "........XXX........",
        ".......X...X.......",
        ".......X...X.......",
        ".......X...X.......",
        "......X.....X......",
        "......X.....X......",
        "......X.....X......",
        ".....X.......X.....",
        "......XXXXX..X.....",
        "...........X..X....",
        ".....XXXXXX...X....",
        "....X.........X....",
        "....X.........X....",
        "....X.........X....",
        "...X...........X...",
        "...X...........X...",
        "...X...........X...",
        "...X...........X...",
        "XXX.............XXX",
    },
    {  // B
        "...XXXXXXXXXX......",
        "..X..........XX....",
        "..X............X...",
        "..X.............X..",
        "..X.............X..",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X..............X.",
        "..X.............XX.",
        "..X.............X..",
        "..X............X...",
        "..X..........XX....",
        "..X.........X......",
        "XX...........XXXXXX",
    },
    {  // C
        "....XXXXXXXXXXXX...",
        "...X............X..",
        "...X..XXXXXXXXXX...",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X..XXXXXXXX.....",
        "...X..........X....",
        "...X..XXXXXXXX.....",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X.X.............",
        "...X..XXXXXXXXXX...",
        "...X............X..",
        "XXX..............XX",
    },
    {  // D
        "....XXXXXXX........",
        "...X.......XX......",
        "...X.........X.....",
        "...X..........X....",
        "...X..........X....",
        "...X..........X....",
        "...X..........X....",
        "...X.........X.....",
        "...X.......XX......",
        "...X....XXX........",
        "...X...X...........",
        "...X...X...........",
        "...X....X..........",
        "...X.....X.........",
        "...X......X........",
        "...X.......X.......",
        "...X........X......",
        "...X.........X.....",
        "XXX...........XXXXX",
    },
    {  // E
        "....X.........X....",
        "...X.X.......X.X...",
        "...X..X.....X..X...",
        "....X.X.....X.X....",
        "....X..X...X..X....",
        ".....X.X...X.X.....",
        ".....X..X.X..X.....",
        "......X..X..X......",
        ".......X...X.......",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "........X.X........",
        "XXXXXXXX...XXXXXXXX",
    },
}};
// The font test takes a code that is missing from this list to be blank, so a character added to
// the font data needs an entry here as well.
constexpr BlockChar kBlockChars[] = {
    {2, {"XXXX.", ".X..X", ".XXX.", ".X..X", "XXXX."}},  // B
    {3, {".XXX.", "X....", "X....", "X...X", ".XXX."}},  // C
    {4, {"XXXX.", ".X..X", ".X..X", ".X..X", "XXXX."}},  // D
    {5, {"XXXXX", "X....", "XXXX.", "X....", "XXXXX"}},  // E
    {14, {"X...X", "XX..X", "X.X.X", "X..XX", "X...X"}},  // N
    {15, {".XXX.", "X...X", "X...X", "X...X", ".XXX."}},  // O
    {16, {"XXXX.", "X...X", "XXXX.", "X....", "X...."}},  // P
    {17, {".XXX.", "X...X", "X.X.X", "X..XX", ".XXXX"}},  // Q
    {18, {"XXXX.", "X...X", "XXXX.", "X..X.", "X...X"}},  // R
    {19, {".XXXX", "X....", ".XXX.", "....X", "XXXX."}},  // S
    {20, {"XXXXX", "..X..", "..X..", "..X..", "..X.."}},  // T
    {21, {"X...X", "X...X", "X...X", "X...X", ".XXX."}},  // U
    {25, {"X...X", ".X.X.", "..X..", "..X..", "..X.."}},  // Y
    {30, {".XXX.", "X..XX", "X.X.X", "XX..X", ".XXX."}},  // 0
    {31, {"..X..", ".XX..", "..X..", "..X..", ".XXX."}},  // 1
    {32, {".XXX.", "X...X", "..XX.", ".X...", "XXXXX"}},  // 2
    {33, {"XXXX.", "....X", ".XXX.", "....X", "XXXX."}},  // 3
    {34, {"...X.", "..XX.", ".X.X.", "XXXXX", "...X."}},  // 4
    {35, {"XXXX.", "X....", "XXXX.", "....X", "XXXX."}},  // 5
    {36, {".XXX.", "X....", "XXXX.", "X...X", ".XXX."}},  // 6
    {37, {"XXXXX", "....X", "...X.", "..X..", "..X.."}},  // 7
    {38, {".XXX.", "X...X", ".XXX.", "X...X", ".XXX."}},  // 8
    {39, {".XXX.", "X...X", ".XXXX", "....X", ".XXX."}},  // 9
    {40, {".....", ".X...", ".....", ".X...", "....."}},  // :
    {41, {".....", ".....", "XXXX.", ".....", "....."}},  // -
};
// clang-format on

int HexPixel(char c) {
  // The digit is read in base 16, so 'C' gives 12. std::stoi throws on a character that is no
  // hexadecimal digit, which is why the helicopter's 'r' must be sorted out before this is called.
  return c == '.' ? 0 : std::stoi(std::string(1, c), nullptr, 16);
}

// Brings the picture and font tables to a known state. The loaders share one reading position in
// the data, so it is rewound first and they must run in the order in which their items are stored:
// pictures, block font, outline glyphs. Seeding has to come before LoadImageTables, which draws
// the camouflage.
void LoadAll() {
  data::RestoreData();
  platform::SetRandomState(kInitialRandomState);
  data::LoadImageTables();
  data::LoadBlockFont();
  data::LoadOutlineGlyphs();
}

class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadAll(); }
};

TEST_F(ImagesTest, ImageDataHoldsExactlyTheImageItemsAndLoadersReadThemAll) {
  // The sum splits by kind: 1176 is six pictures of 14 x 14 (the soldier counts as two), 364 is
  // the helicopter's 13 stored rows of 28, 625 is 25 block characters of 5 x 5, and 398 is the
  // glyphs, which are stored as runs and not pixel by pixel.
  EXPECT_EQ(data::kImageItemCount, 1176 + 364 + 625 + 398);
  EXPECT_EQ(data::kImageItemCount, 2563);
  // The three loaders stop exactly at the end of the image items, so the song lines come next.
  EXPECT_EQ(data::DataPosition(), data::kImageItemCount);
  if (data::kSongItemCount > 0) {
    EXPECT_EQ(data::NextDataItem(), std::string_view(data::kSongItems[0]));
  }
}

TEST_F(ImagesTest, CellImagesHaveTheirFinalColours) {
  struct Case {
    const char* name;
    const data::CellImage& image;
    const Picture& expected;
  };
  const Case cases[] = {
      {"parachute", data::ParachuteImage, kParachute},
      {"explosion", data::ExplosionImage, kExplosion},
      {"acid drop", data::AcidDropImage, kAcidDrop},
      {"ladder", data::LadderImage, kLadder},
      {"soldier pose 1", data::SoldierImage.Pose(1), kSoldierPose1},
      {"soldier pose 2", data::SoldierImage.Pose(2), kSoldierPose2},
  };
  for (const Case& c : cases) {
    for (int y = 1; y <= 14; ++y) {
      for (int x = 1; x <= 14; ++x) {
        // The tables take the column first and count from 1, while the expected strings are
        // indexed row first from 0: pixel (9, 3) of the acid drop is expected[2][8], a 1.
        EXPECT_EQ(c.image(x, y), HexPixel(c.expected[y - 1][x - 1]))
            << c.name << " pixel (" << x << ", " << y << ")";
      }
    }
  }
  // Pixel (3, 4) is 13 in pose 2 but 0 in pose 1, and (4, 3) is 0 in pose 2, so mixed-up poses or
  // swapped axes would show here.
  EXPECT_EQ(data::SoldierImage(2, 3, 4), 13);  // the three-argument form reads the same table
}

// The expected pictures of the parachute and the soldier contain no 2. Finding 2s in their stored
// items therefore shows that the colours checked in the previous test were put in while loading.
TEST_F(ImagesTest, OnlyParachuteAndSoldierSubstituteTheirStoredTwos) {
  // The data stores the parachute's white and the soldier's light green as 2.
  int stored_twos_parachute = 0;
  int stored_twos_soldier = 0;
  for (int i = 0; i < 14 * 14; ++i) {
    if (std::string_view(data::kImageItems[i]) == "2") ++stored_twos_parachute;
    // The soldier's items start at 784, after four pictures of 196 items; the count covers his
    // first 196 items, one pose.
    if (std::string_view(data::kImageItems[4 * 196 + i]) == "2") ++stored_twos_soldier;
  }
  EXPECT_GT(stored_twos_parachute, 0);
  EXPECT_GT(stored_twos_soldier, 0);
  // The acid drop keeps both its 2s (green) and its 0s (black, painted over the cell).
  EXPECT_EQ(data::AcidDropImage(8, 4), 2);
  EXPECT_EQ(data::AcidDropImage(1, 1), 0);
}

TEST_F(ImagesTest, HelicopterHasFixedPixelsAndGreenCamouflage) {
  for (int x = 1; x <= 14; ++x) {
    EXPECT_EQ(data::HelicopterImage.left(x, 1), 0);
    EXPECT_EQ(data::HelicopterImage.right(x, 1), 0);
  }
  // This 2 is a fixed green, so no random draw decides it, unlike the camouflage pixel to its
  // right.
  EXPECT_EQ(data::HelicopterImage(1, 4), 2);
  int greens = 0;
  int light_greens = 0;
  for (int y = 2; y <= 14; ++y) {
    for (int x = 1; x <= 28; ++x) {
      const char c = kHelicopter[y - 2][x - 1];
      const int v = data::HelicopterImage(x, y);
      // The whole picture is 28 wide and its halves 14 each: x 15 is column 1 of the right half
      // and x 28 its column 14. Both ways of reading must agree.
      const int half =
          x <= 14 ? data::HelicopterImage.left(x, y) : data::HelicopterImage.right(x - 14, y);
      EXPECT_EQ(half, v);
      if (c == 'r') {
        EXPECT_TRUE(v == 2 || v == 10) << "camouflage pixel (" << x << ", " << y << ") is " << v;
        (v == 2 ? greens : light_greens)++;
      } else {
        EXPECT_EQ(v, HexPixel(c)) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  // The check per pixel would also pass if the camouflage were all one green, so both shades have
  // to turn up at least once.
  EXPECT_GT(greens, 0);
  EXPECT_GT(light_greens, 0);
}

TEST_F(ImagesTest, CamouflageTakesOneRandomDrawPerPixelInRowOrder) {
  // A copy, because LoadAll writes the table again and a reference would compare it with itself.
  const data::HelicopterPicture first = data::HelicopterImage;
  LoadAll();
  EXPECT_EQ(data::HelicopterImage.left.pixels, first.left.pixels);
  EXPECT_EQ(data::HelicopterImage.right.pixels, first.right.pixels);

  // Replays the draws the loader made: the same state, then one draw for each 'r', row by row from
  // the left. A draw for a fixed pixel would shift all later camouflage pixels.
  platform::SetRandomState(kInitialRandomState);
  for (int y = 2; y <= 14; ++y) {
    for (int x = 1; x <= 28; ++x) {
      if (kHelicopter[y - 2][x - 1] != 'r') continue;
      // Random() * 2 is cut down to 0 or 1, which gives 2 or 10: a draw of 0.7 becomes 1.4, then
      // 1, then 10.
      const int expected = 2 + 8 * static_cast<int>(platform::Random() * 2);
      EXPECT_EQ(data::HelicopterImage(x, y), expected) << "pixel (" << x << ", " << y << ")";
    }
  }
  // The state after exactly one draw per camouflage pixel. Loading everything again from the same
  // start must end here, so an additional draw in the picture loader or in either font loader
  // would be noticed.
  const uint32_t after_camouflage = platform::RandomState();
  // The fonts draw nothing from the generator.
  platform::SetRandomState(kInitialRandomState);
  data::RestoreData();
  data::LoadImageTables();
  data::LoadBlockFont();
  data::LoadOutlineGlyphs();
  EXPECT_EQ(platform::RandomState(), after_camouflage);
}

TEST_F(ImagesTest, BlockFontHasItsTwentyFiveCharactersAndNothingElse) {
  std::array<bool, data::kBlockFontCodes + 1> filled{};
  for (const BlockChar& ch : kBlockChars) {
    filled[static_cast<std::size_t>(ch.code)] = true;
    for (int j = 1; j <= 5; ++j) {
      for (int k = 1; k <= 5; ++k) {
        const float expected = ch.rows[j - 1][k - 1] == 'X' ? 1.0f : 0.0f;
        // The arguments are code, column, row, whereas the strings are row first. The expected
        // values are exactly 1 or 0, so floats can be compared for equality.
        EXPECT_EQ(data::BlockFont(ch.code, k, j), expected)
            << "code " << ch.code << " (" << k << ", " << j << ")";
      }
    }
  }
  for (int c = 1; c <= data::kBlockFontCodes; ++c) {
    if (filled[static_cast<std::size_t>(c)]) continue;
    for (int j = 1; j <= 5; ++j) {
      for (int k = 1; k <= 5; ++k) EXPECT_FALSE(data::BlockFont.IsSet(c, k, j)) << "code " << c;
    }
  }
}

TEST_F(ImagesTest, OutlineGlyphsDecodeToTheFiveLetters) {
  for (int g = 1; g <= 5; ++g) {
    for (int y = 1; y <= 19; ++y) {
      for (int x = 1; x <= 19; ++x) {
        EXPECT_EQ(data::OutlineGlyphs(g, x, y), kOutlineGlyphs[g - 1][y - 1][x - 1] == 'X')
            << "glyph " << static_cast<char>('A' + g - 1) << " (" << x << ", " << y << ")";
      }
    }
  }
  // Glyph A's base line: columns 1..3 and 17..19 of row 19.
  for (int x = 1; x <= 19; ++x) {
    EXPECT_EQ(data::OutlineGlyphs(1, x, 19), x <= 3 || x >= 17) << x;
  }
  // Letters F..Z have no glyph.
  for (int g = 6; g <= 26; ++g) EXPECT_FALSE(data::OutlineGlyphs(g, 10, 19));
}

// The sink is installed as a plain function, so what it records has to live outside it. The tests
// empty this list before they install the sink.
std::vector<std::string> g_failures;
void RecordFailure(std::string_view operation, std::string_view reason) {
  g_failures.push_back(std::string(operation) + ": " + std::string(reason));
}

TEST(DataReaderTest, ReadsItemsInOrderAndReportsReadingPastTheEnd) {
  data::RestoreData();
  EXPECT_EQ(data::NextDataItem(), std::string_view(data::kImageItems[0]));
  EXPECT_EQ(data::NextDataNumber(), 0.0);  // parachute row 1 starts with "0"
  data::RestoreData();
  EXPECT_EQ(data::DataPosition(), 0);

  // An empty item (the glyph runs use them) reads as the number 0.
  const int glyph_start = data::kImageItemCount - 398;
  // Index of the first empty glyph item; -1 means that none was found.
  int empty_at = -1;
  for (int i = glyph_start; i < data::kImageItemCount && empty_at < 0; ++i) {
    if (std::string_view(data::kImageItems[i]).empty()) empty_at = i;
  }
  ASSERT_GE(empty_at, 0);
  for (int i = 0; i < empty_at; ++i) data::NextDataItem();
  EXPECT_EQ(data::NextDataNumber(), 0.0);

  data::RestoreData();
  // Uses up the picture and song items together, so the position stands just behind the last one
  // and one further read has to fail.
  for (int i = 0; i < data::kImageItemCount + data::kSongItemCount; ++i) data::NextDataItem();
  g_failures.clear();
  platform::SetFailureSink(&RecordFailure);
  EXPECT_EQ(data::NextDataItem(), "");
  // The sink is taken out before the ASSERT, which leaves the test on failure and would otherwise
  // keep the sink installed for later tests.
  platform::SetFailureSink(nullptr);
  ASSERT_EQ(g_failures.size(), 1u);
  // With position 0, rfind can match at the very start alone, so this asks whether the report
  // begins with READ, the operation name that RecordFailure puts first.
  EXPECT_EQ(g_failures[0].rfind("READ", 0), 0u);
  data::RestoreData();
}

TEST(DataReaderTest, ReportsTextReadAsANumber) {
  data::RestoreData();
  int x_at = -1;
  for (int i = 0; i < data::kImageItemCount && x_at < 0; ++i) {
    if (std::string_view(data::kImageItems[i]) == "x") x_at = i;
  }
  ASSERT_GE(x_at, 0);
  for (int i = 0; i < x_at; ++i) data::NextDataItem();
  g_failures.clear();
  platform::SetFailureSink(&RecordFailure);
  // The item "x" is no number. RecordFailure returns normally, so the reader carries on after its
  // report and has to hand back 0.
  EXPECT_EQ(data::NextDataNumber(), 0.0);
  platform::SetFailureSink(nullptr);
  EXPECT_EQ(g_failures.size(), 1u);
  data::RestoreData();
}

}  // namespace
