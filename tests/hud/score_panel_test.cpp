// The score panel texts, the block font geometry and the body count.
#include "hud/score_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/score_board.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CellChar;
using hud_testing::CountIn;
using hud_testing::Pixel;
using hud_testing::RowText;

using ScorePanelTest = hud_testing::ScreenTest;

// The BlockFont code DrawBlockText uses for the characters of these tests.
int Code(char ch) {
  // Digits map to 30..39 and letters to 1..26. Only upper case may be passed in: 'b' - 64 is 34,
  // which is the code of the digit 4.
  if (ch >= '1' && ch <= '9') return 30 + (ch - '0');
  if (ch == '0') return 30;
  if (ch == ':') return 40;
  if (ch == '-') return 41;
  return ch - 64;
}

TEST_F(ScorePanelTest, BlockTextAtSizeTwoPaintsTwoByThreeCellsAtATwelvePixelPitch) {
  hud_testing::Pattern(220, 440, 420, 470, 1);
  const std::vector<uint8_t> before = hud_testing::Pixels();
  const std::string text = "BODY-COUNT:";
  hud::DrawBlockText(text, 2, 0, 1, 235, 448);

  int min_x = 640, max_x = -1, min_y = 480, max_y = -1;
  for (int y = 440; y <= 470; ++y)
    for (int x = 220; x <= 420; ++x) {
      const int dx = x - 235, dy = y - 448;
      // Each character is five cells of 2 pixels plus a 2-pixel gap, and k and j count from 1. At
      // x 249, y 455 dx is 14 and dy is 7, so this is character n = 1, the O, cell k = 2, j = 3.
      const int n = dx / 12, k = dx % 12 / 2 + 1, j = dy / 3 + 1;
      const bool in_cell = dx >= 0 && dy >= 0 && n < 11 && dx % 12 < 10 && dy < 15;
      if (!in_cell) {
        // The gaps between the characters belong here too: they must keep the pattern and not get
        // the background colour.
        ASSERT_EQ(Pixel(x, y), before[static_cast<size_t>(y * 640 + x)]) << x << "," << y;
        continue;
      }
      // Inside a character the unset cells are painted with the background colour, so the pattern
      // must not show through.
      const int expected = data::BlockFont.IsSet(Code(text[static_cast<size_t>(n)]), k, j) ? 1 : 0;
      ASSERT_EQ(Pixel(x, y), expected) << "character " << n + 1 << " at " << x << "," << y;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  EXPECT_EQ(min_x, 235);
  // The eleventh character starts at 235 + 10 * 12 = 355 and is 10 pixels wide.
  EXPECT_EQ(max_x, 364);
  EXPECT_EQ(min_y, 448);
  EXPECT_EQ(max_y, 462);
  EXPECT_EQ(CountIn(355, 448, 364, 462, 1), 2 * 6) << "the colon's two dots";
}

TEST_F(ScorePanelTest, BlockTextReadsLowerCaseAsUpperAndSkipsBlanks) {
  hud::DrawBlockText("Body 1", 2, 0, 1, 10, 10);
  const std::vector<uint8_t> lower = hud_testing::Pixels();
  // The first text has to go before the second is drawn, or its pixels would hide anything the
  // second one leaves out.
  platform::FillBox(0, 0, 200, 40, 0);
  hud::DrawBlockText("BODY 1", 2, 0, 1, 10, 10);
  EXPECT_EQ(hud_testing::Pixels(), lower);

  // A letter without a glyph is a solid block of the background colour; a blank draws nothing.
  platform::FillBox(0, 0, 200, 40, 7);
  // The area is 7 and the background argument 3, which tells a painted empty block from a place
  // that was skipped.
  hud::DrawBlockText("A 1", 2, 3, 1, 10, 10);
  EXPECT_EQ(CountIn(10, 10, 19, 24, 3), 10 * 15);
  EXPECT_EQ(CountIn(22, 10, 31, 24, 7), 10 * 15);
  EXPECT_GT(CountIn(34, 10, 43, 24, 1), 0);
}

TEST_F(ScorePanelTest, BodyCountStartsAtX372AfterItsBlank) {
  platform::FillBox(360, 448, 420, 462, 6);
  hud::DrawBodyCount();
  // The text starts at 360 and its blank takes one 12-pixel place, which puts the first digit at
  // 372.
  EXPECT_EQ(CountIn(360, 448, 371, 462, 6), 12 * 15) << "the blank draws nothing";
  EXPECT_EQ(CountIn(372, 448, 381, 462, 2), 15 * 6);
  EXPECT_EQ(CountIn(372, 448, 381, 462, 0), 10 * 15 - 15 * 6);

  board::ScoreBoard.bodyCount = 10;
  // The 0 from the first call is still there, and the 1 drawn over it also paints its unset cells,
  // so exactly its own 8 cells stay green.
  hud::DrawBodyCount();
  const int one = 8 * 6, zero = 15 * 6;  // set cells of "1" and "0"
  EXPECT_EQ(CountIn(372, 448, 381, 462, 2), one);
  EXPECT_EQ(CountIn(382, 448, 383, 462, 6), 2 * 15) << "the 2-pixel gap";
  EXPECT_EQ(CountIn(384, 448, 393, 462, 2), zero);
}

TEST_F(ScorePanelTest, PanelWritesLabelsAndValuesInTheirColours) {
  board::ScoreBoard = {41, 2, 0, 0};
  hud::DrawScorePanel();
  EXPECT_EQ(RowText(10, 10, 11), "Points.. 41");
  EXPECT_EQ(RowText(12, 10, 12), "Lines... 2  ");
  EXPECT_EQ(RowText(14, 10, 12), "LEVEL... 0  ");
  // Each row gives the text row, the label's colour and the value's colour.
  const int expected[][3] = {{10, 2, 9}, {12, 14, 11}, {14, 4, 8}};
  for (const auto& [row, label, value] : expected) {
    int colour = -2;
    CellChar(row, 10, &colour);
    EXPECT_EQ(colour, label) << "row " << row;
    // The labels are 8 characters long from column 10, and column 18 is blank, so the value's
    // first digit is in column 19.
    CellChar(row, 19, &colour);
    EXPECT_EQ(colour, value) << "row " << row;
  }
}

TEST_F(ScorePanelTest, ShorterPointsLeaveNoOldDigitAndLongScoresShowInFull) {
  board::ScoreBoard.points = 150;
  hud::DrawScorePanel();
  EXPECT_EQ(RowText(10, 18, 5), " 150 ");
  board::ScoreBoard.points = 52;
  hud::DrawScorePanel();
  // 52 is one digit shorter than 150, so the old 0 in column 21 has to be overwritten with a
  // blank.
  EXPECT_EQ(RowText(10, 18, 5), " 52  ");
  board::ScoreBoard.points = 0;
  hud::DrawScorePanel();
  EXPECT_EQ(RowText(10, 18, 5), " 0   ");
  // Past the 16-bit range the score goes on and is shown whole.
  board::ScoreBoard.points = 1234567;
  hud::DrawScorePanel();
  EXPECT_EQ(RowText(10, 18, 9), " 1234567 ");
}

}  // namespace
