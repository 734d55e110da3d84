// The game screen's build: keys panel, layout, options, rebuilds, and the READY outline letters.
#include "hud/game_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "board/score_board.h"
#include "hud/outline_text.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CellChar;
using hud_testing::CountIn;
using hud_testing::Pixel;
using hud_testing::RowText;

using GameScreenTest = hud_testing::ScreenTest;

// Leaving the 640x480 mode and entering it again gives a blank screen between two drawings in one
// test. The options, the board and the random numbers are not set here, so a test that needs them
// to repeat has to do that itself.
void FreshScreen() {
  platform::SetMode(platform::Mode::Mode320x200);
  platform::SetMode(platform::Mode::Mode640x480);
}

// lines[i - 1] is panel line i, which stands on text row i + 7. The texts are kept without their
// trailing blanks; Written adds those.
struct PanelCase {
  int16_t music;
  int16_t acid;
  std::array<const char*, 15> lines;
};

const PanelCase kPanelCases[] = {
    {board::kOn,
     board::kOn,
     {"Left......... Left", "Right........ Right", "Rotate....... Up / Enter",
      "Drop......... Down / 0", "Acidrain..... Space bar", "", "Music on/off. m / s",
      "Music #1..... 1", "Music #2..... 2", "Music #3..... 3", "", "Info......... F1",
      "Pause........ p", "Boss Key..... F10", "End.......... ESC"}},
    {board::kOff,
     board::kOn,
     {"Left......... Left", "Right........ Right", "Rotate....... Up / Enter",
      "Drop......... Down / 0", "Acidrain..... Space bar", "", "Info......... F1",
      "Pause........ p", "Boss Key..... F10", "End.......... ESC", "", "", "", "", ""}},
    {board::kOn,
     board::kOff,
     {"Left......... Left", "Right........ Right", "Rotate....... Up / Enter",
      "Drop......... Down / 0", "", "Music on/off. m / s", "Music #1..... 1", "Music #2..... 2",
      "Music #3..... 3", "", "Info......... F1", "Pause........ p", "Boss Key..... F10",
      "End.......... ESC", ""}},
    {board::kOff,
     board::kOff,
     {"Left......... Left", "Right........ Right", "Rotate....... Up / Enter",
      "Drop......... Down / 0", "", "Info......... F1", "Pause........ p", "Boss Key..... F10",
      "End.......... ESC", "", "", "", "", "", ""}},
};

// The written texts with their trailing blanks, as the panel holds them.
std::string Written(const std::string& line) {
  // An empty line has no written characters and so uses up no random colour.
  if (line.empty()) return line;
  size_t width = 17;  // Info, Pause, Boss Key, End
  if (line.starts_with("Music")) width = 19;
  for (const char* key : {"Left", "Right", "Rotate", "Drop", "Acidrain"})
    if (line.starts_with(key)) width = 24;
  // The width must not be below the text's length, or the unsigned subtraction wraps round to a
  // huge count. The longest texts fit exactly: 24 for Rotate, 19 for Music on/off and 17 for End.
  return line + std::string(width - line.size(), ' ');
}

TEST_F(GameScreenTest, KeysPanelShiftsItsLinesForTheOptionsAndColoursEveryTwoCharacters) {
  for (const PanelCase& c : kPanelCases) {
    SCOPED_TRACE("music " + std::to_string(c.music) + " acid " + std::to_string(c.acid));
    FreshScreen();
    board::option[board::kMusic] = c.music;
    board::option[board::kAcidRain] = c.acid;

    // The colours the panel will draw: one per pair of written characters, line by line.
    platform::SetRandomState(777);
    // The trailing blanks count here, because a pair of blanks takes a random number too. A
    // 17-character line needs 9 colours, a 19-character one 10 and a 24-character one 12, so the
    // full panel draws 5 * 12 + 4 * 10 + 4 * 9 = 136.
    std::vector<int> colours;
    for (const char* line : c.lines)
      for (size_t j = 0; j < Written(line).size(); j += 2)
        colours.push_back(1 + static_cast<int>(platform::Random() * 15.0));
    // The same seed again, so that the panel gets the very numbers just predicted.
    platform::SetRandomState(777);
    hud::DrawKeysPanel();

    size_t pair = 0;
    for (int i = 1; i <= 15; ++i) {
      const std::string line = c.lines[static_cast<size_t>(i - 1)];
      EXPECT_EQ(RowText(i + 7, 55, 24), line + std::string(24 - line.size(), ' ')) << "line " << i;
      const std::string written = Written(line);
      for (size_t j = 0; j < written.size(); j += 2, ++pair) {
        // The second bound matters for lines of 17 or 19 characters, whose last pair has only one.
        for (size_t k = j; k < j + 2 && k < written.size(); ++k) {
          int colour = -2;
          // A blank shows no colour to compare, but pair still moves on in the outer loop and
          // stays in step with the predicted list.
          if (CellChar(i + 7, static_cast<int>(k) + 55, &colour) == ' ') continue;
          EXPECT_EQ(colour, colours[pair]) << "line " << i << " character " << k + 1;
        }
      }
    }
    EXPECT_EQ(pair, colours.size());
    // Nothing outside rows 8..22, columns 55..78.
    EXPECT_EQ(CountIn(0, 0, 639, 111, 0) + CountIn(0, 352, 639, 479, 0), 640 * (112 + 128));
    // Character cells are 8 by 16 pixels and counted from 1, so columns 55..78 are x 432..623 and
    // rows 8..22 are y 112..351.
    EXPECT_EQ(CountIn(0, 112, 431, 351, 0) + CountIn(624, 112, 639, 351, 0), (432 + 16) * 240);
  }
}

TEST_F(GameScreenTest, BuildsTheWellBoxesPanelsGaugeAndBodyCountBox) {
  hud::DrawGameScreen();
  hud_testing::Shot("game_screen");

  // 12 columns and 23 rows of 14-pixel cells give 168 by 322.
  EXPECT_EQ(CountIn(237, 94, 404, 415, 0), 168 * 322) << "the empty well is black";
  EXPECT_EQ(CountIn(181, 94, 222, 149, 0), 42 * 56) << "the next-piece box is black";
  // The top and bottom lines are 44 pixels long with the corners, which leaves 56 for each side.
  EXPECT_EQ(CountIn(180, 93, 223, 150, 2), 2 * 44 + 2 * 56) << "with a green frame";
  for (int i = 0; i < 4; ++i) {
    const int c = Pixel(236 - i, 93 - i);
    EXPECT_GE(c, 1);
    // The count in the ring's outer rectangle less the count just inside it leaves the ring alone,
    // even when a neighbouring ring happens to have the same colour. For ring 0 that is 2 * 170 +
    // 2 * 322 = 984 pixels.
    EXPECT_EQ(CountIn(236 - i, 93 - i, 405 + i, 416 + i, c) -
                  CountIn(237 - i, 94 - i, 404 + i, 415 + i, c),
              2 * (170 + 2 * i) + 2 * (322 + 2 * i))
        << "ring " << i << " in one colour";
  }
  EXPECT_EQ(RowText(10, 10, 10), "Points.. 0");
  EXPECT_EQ(RowText(12, 10, 11), "Lines... 0 ");
  EXPECT_EQ(RowText(14, 10, 11), "LEVEL... 0 ");
  int colour = 0;
  EXPECT_EQ(RowText(26, 10, 12), "Acid-O-Meter");
  CellChar(26, 10, &colour);
  EXPECT_EQ(colour, 11);
  EXPECT_EQ(Pixel(193, 313), 4) << "the empty gauge has a red frame";
  EXPECT_EQ(CountIn(195, 315, 222, 414, 0), 28 * 100);
  // A rebuild at value 0 still paints rows 415 and 416 blue, the lower one over the inner frame's
  // bottom.
  EXPECT_EQ(CountIn(195, 415, 222, 416, 1), 28 * 2);
  // The box is 201 pixels wide and 31 high, so each side adds 29 between the corners.
  EXPECT_EQ(CountIn(220, 440, 420, 470, 15), 2 * 201 + 2 * 29) << "white body-count box";
  EXPECT_EQ(CountIn(372, 448, 381, 462, 2), 15 * 6) << "the green 0: 15 cells of 2x3";
  EXPECT_GT(CountIn(235, 448, 364, 462, 1), 0) << "the blue BODY-COUNT:";
  EXPECT_EQ(Pixel(190, 70), 1) << "the logo's first corner";
  // The lattice: light and dark grey stripes, the same every 20 pixels across and down.
  EXPECT_GT(CountIn(0, 0, 179, 130, 7), 0);
  EXPECT_GT(CountIn(0, 0, 179, 130, 8), 0);
  for (int y = 100; y < 140; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Pixel(x, y), Pixel(x + 20, y + 20)) << x << "," << y;
}

TEST_F(GameScreenTest, OptionsOffLeaveTheLatticeWhereGaugeAndBodyCountWouldBe) {
  board::option[board::kAcidRain] = board::kOff;
  board::option[board::kArmy] = board::kOff;
  hud::DrawGameScreen();
  hud_testing::Shot("game_screen_options_off");

  EXPECT_NE(RowText(26, 10, 12), "Acid-O-Meter");
  // The lattice repeats every 20 pixels, so a point 140 to the left must look the same if nothing
  // was drawn here. The body-count area below is compared 200 to the left for the same reason.
  for (int y = 313; y <= 417; ++y)
    for (int x = 193; x <= 224; ++x) ASSERT_EQ(Pixel(x, y), Pixel(x - 140, y)) << x << "," << y;
  for (int y = 440; y <= 470; ++y)
    for (int x = 220; x <= 420; ++x) ASSERT_EQ(Pixel(x, y), Pixel(x - 200, y)) << x << "," << y;
}

TEST_F(GameScreenTest, TwoRebuildsDifferOnlyInTheRandomColours) {
  // Some game going on: stones, an acid level, a score, a body count.
  for (int c = 1; c <= 12; ++c) {
    board::Playfield(c, 23) = 1;
    board::ColourField(c, 23) = static_cast<int16_t>(1 + c % 7);
  }
  board::AcidMeter.value = 52;
  board::ScoreBoard = {1234, 17, 1, 3};

  platform::SetRandomState(99);
  hud::DrawGameScreen();
  const std::vector<uint8_t> first = hud_testing::Pixels();
  FreshScreen();
  // There is no new seed before this rebuild, so it goes on with later random numbers and gets
  // other colours than the first.
  hud::DrawGameScreen();
  const std::vector<uint8_t> second = hud_testing::Pixels();
  FreshScreen();
  platform::SetRandomState(99);
  hud::DrawGameScreen();
  EXPECT_EQ(hud_testing::Pixels(), first) << "the same random numbers give the same picture";

  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y * 640 + x);
      if (first[i] == second[i]) continue;
      ++differing;
      // These are the pixels of the keys panel. The ring area below is the four-pixel border
      // around the well, with the well itself cut out, so a stone that changed colour would fail.
      const bool keys = x >= 432 && x <= 623 && y >= 112 && y <= 351;
      const bool ring = x >= 233 && x <= 408 && y >= 90 && y <= 419 &&
                        !(x >= 237 && x <= 404 && y >= 94 && y <= 415);
      ASSERT_TRUE(keys || ring) << x << "," << y;
    }
  // Two equal pictures would pass the loop without testing anything.
  EXPECT_GT(differing, 0);
}

TEST_F(GameScreenTest, ReadyIsDrawnOnlyWhereItsGlyphsAreSet) {
  hud_testing::Pattern(250, 200, 400, 260, 10);
  const std::vector<uint8_t> before = hud_testing::Pixels();
  hud::DrawOutlineText("DCABE", 10, 273, 220);

  int min_x = 640, max_x = -1, min_y = 480, max_y = -1;
  for (int y = 200; y <= 260; ++y)
    for (int x = 250; x <= 400; ++x) {
      // The first glyph column lies one pixel right of the given x, so text_x counts from 274
      // while text_y counts from 1 at y 221. Letters are 19 pixels apart: x 293 gives text_x 19,
      // so n is 1 and gx is 1, the first column of the C.
      const int text_x = x - 273 - 1, text_y = y - 220;
      const int n = text_x / 19, gx = text_x % 19 + 1;
      // The range checks must come before the glyph lookup. Left of the text n can be negative,
      // and past the last letter it reaches 5, both outside the string.
      const bool set = text_x >= 0 && n < 5 && text_y >= 1 && text_y <= 19 &&
                       data::OutlineGlyphs("DCABE"[n] - 64, gx, text_y);
      if (set) {
        ASSERT_EQ(Pixel(x, y), 10) << x << "," << y;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      } else {
        ASSERT_EQ(Pixel(x, y), before[static_cast<size_t>(y * 640 + x)]) << x << "," << y;
      }
    }
  // Five letters of 19 columns cover 274..368, and 19 rows cover 221..239.
  EXPECT_EQ(min_x, 274);
  EXPECT_EQ(max_x, 368);
  EXPECT_EQ(min_y, 221);
  EXPECT_EQ(max_y, 239);
  // The spark in the effects tests starts at 273, 239, just left of this pixel, and needs green
  // here to set off along the letters.
  EXPECT_EQ(Pixel(274, 239), 10) << "the left end of the base line";
}

TEST_F(GameScreenTest, LettersWithoutAGlyphKeepTheirPlace) {
  hud::DrawOutlineText("Z A", 10, 100, 100);
  EXPECT_EQ(CountIn(100, 100, 157, 120, 10), CountIn(0, 0, 639, 479, 10));
  // The count over all three places less the count in the third must be zero, so neither Z nor the
  // blank drew anything. The third place starts at 101 + 2 * 19 = 139.
  EXPECT_EQ(CountIn(101, 101, 157, 119, 10) - CountIn(139, 101, 157, 119, 10), 0)
      << "only the third place has a glyph";
  EXPECT_GT(CountIn(139, 101, 157, 119, 10), 0);
}

}  // namespace
