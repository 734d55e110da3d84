// Text output: cursor placement, wrap and fit rules, zones, scrolling, colours and cell reads.
#include <gtest/gtest.h>

#include <string>

#include "base/font.h"
#include "machine/display.h"
#include "machine/failure.h"

namespace {

using platform::Mode;
using platform::PrintEnd;

// Goes through a different mode first, so the last SetMode is a change of mode even when the
// wanted mode is already set. The tests count on what that gives them: a blank page, the cursor at
// row 1, column 1, and the default colours.
void FreshMode(Mode mode) {
  platform::SetMode(mode == Mode::Mode640x480 ? Mode::Mode320x200 : Mode::Mode640x480);
  platform::SetMode(mode);
}

// The characters of a text-mode row, columns from..to.
std::string RowText(int row, int from = 1, int to = 80) {
  std::string out;
  // Both ends are included and columns count from 1. Use it in text mode only: elsewhere CharAt
  // returns -1 and reports a failure, which would also upset the tests that count failures.
  for (int c = from; c <= to; ++c) out += static_cast<char>(platform::CharAt(row, c));
  return out;
}

// Rows and columns count from 1, while the attributes lie row after row from index 0: row 3,
// column 10 is (3 - 1) * 80 + 10 - 1 = 169. The index is not checked, so callers must stay within
// 25 rows and 80 columns.
int AttrAt(int row, int col) {
  return platform::GetScreen().attrs[static_cast<size_t>((row - 1) * 80 + col - 1)];
}

// Each test starts in 80x25 text mode with no failures counted. The count is static because the
// sink captures nothing, so it outlives a test and has to be reset in SetUp.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failures = 0;
    platform::SetFailureSink([](std::string_view, std::string_view) { ++failures; });
    FreshMode(Mode::ModeText80x25);
  }
  static inline int failures = 0;
};

TEST_F(TextTest, PrintWritesCellsAndEndsTheLine) {
  platform::SetTextCursor(3, 10);
  EXPECT_TRUE(platform::Print("HELLO"));
  EXPECT_EQ(RowText(3, 10, 14), "HELLO");
  // Attribute 7 is foreground 7 on background 0, the colours in force after a mode switch.
  EXPECT_EQ(AttrAt(3, 10), 7);
  EXPECT_EQ(platform::TextRow(), 4);
  EXPECT_EQ(platform::TextColumn(), 1);

  platform::Print("ab", PrintEnd::Stay);
  platform::Print("cd", PrintEnd::Stay);
  EXPECT_EQ(RowText(4, 1, 4), "abcd");
  EXPECT_EQ(platform::TextColumn(), 5);
  // The cursor in the screen state must follow the print position, since that is a separate record
  // from TextRow and TextColumn.
  EXPECT_EQ(platform::GetScreen().cursorRow, 4);
  EXPECT_EQ(platform::GetScreen().cursorCol, 5);
}

// Filling a row exactly does not move to the next one yet. The line end that follows is then the
// only step down, so 40 characters in a 40-column mode end on row 2 and leave no empty row
// between.
TEST_F(TextTest, AFullRowTakesOneLineEnd) {
  FreshMode(Mode::Mode320x200);
  platform::Print(std::string(40, 'x'));
  EXPECT_EQ(platform::TextRow(), 2);
  EXPECT_EQ(platform::TextColumn(), 1);

  FreshMode(Mode::ModeText80x25);
  platform::Print(std::string(80, 'y'), PrintEnd::Stay);
  EXPECT_EQ(platform::TextRow(), 1);
  EXPECT_EQ(platform::TextColumn(), 80);  // waiting beyond the last column
  // The postponed wrap happens only now, before the character is written, so "z" lands at row 2,
  // column 1.
  platform::Print("z", PrintEnd::Stay);
  EXPECT_EQ(platform::CharAt(2, 1), 'z');
  EXPECT_EQ(platform::TextColumn(), 2);
}

// A string too long for the rest of its row but not for a whole row starts on the next row. From
// column 75 six cells are left: ten characters move down whole, six stay.
TEST_F(TextTest, FitRuleAndWrapping) {
  platform::SetTextCursor(5, 75);
  platform::Print("0123456789", PrintEnd::Stay);  // does not fit: starts on the next row
  EXPECT_EQ(RowText(6, 1, 10), "0123456789");
  EXPECT_EQ(RowText(5, 75, 80), "      ");

  platform::SetTextCursor(8, 75);
  platform::Print("012345", PrintEnd::Stay);  // fits exactly
  EXPECT_EQ(RowText(8, 75, 80), "012345");

  platform::SetTextCursor(10, 1);
  // 85 characters fit on no row, so the string is split: 80 fill row 10, five go to row 11, and
  // the cursor stops at column 6.
  platform::Print(std::string(80, 'a') + "bcdef", PrintEnd::Stay);  // too long: wraps on
  EXPECT_EQ(RowText(11, 1, 5), "bcdef");
  EXPECT_EQ(platform::TextRow(), 11);
  EXPECT_EQ(platform::TextColumn(), 6);
}

// Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. A zone that would not fit whole is
// skipped for column 1 of the next row: after 57 comes 71, which would need column 84 of 80, and
// in 40 columns 29 would need column 42.
TEST_F(TextTest, NextZone) {
  struct Case {
    Mode mode;
    int col;
    int row_after, col_after;
  };
  const Case cases[] = {
      {Mode::ModeText80x25, 1, 3, 15},  {Mode::ModeText80x25, 14, 3, 15},
      {Mode::ModeText80x25, 15, 3, 29}, {Mode::ModeText80x25, 43, 3, 57},
      {Mode::ModeText80x25, 57, 4, 1},  {Mode::Mode320x200, 1, 3, 15},
      {Mode::Mode320x200, 15, 4, 1},    {Mode::Mode640x480, 50, 3, 57},
  };
  for (const auto& c : cases) {
    FreshMode(c.mode);
    platform::SetTextCursor(3, c.col);
    // The empty string writes no cells, so the result shows the zone move alone.
    platform::Print("", PrintEnd::NextZone);
    EXPECT_EQ(platform::TextRow(), c.row_after) << c.col;
    EXPECT_EQ(platform::TextColumn(), c.col_after) << c.col;
  }
}

// Rows 1 to 24 scroll as a window, and row 25 lies outside it and stays put.
TEST_F(TextTest, ScrollingInTextMode) {
  for (int r = 1; r <= 25; ++r) {
    platform::SetTextCursor(r, 1);
    // Stay matters here: a line end on row 24 or 25 would scroll the page while it is being
    // filled.
    platform::Print("row" + std::to_string(r), PrintEnd::Stay);
  }
  // Set after the rows are filled, so the blue background can come only from the new text or the
  // scroll: 1 * 16 + 7 = 0x17.
  platform::SetTextColours(7, 1);
  platform::SetTextCursor(24, 10);
  platform::Print("end");  // a line end on the window's bottom row scrolls
  EXPECT_EQ(RowText(1, 1, 4), "row2");
  EXPECT_EQ(RowText(23, 1, 10), "row24    e");
  EXPECT_EQ(RowText(24, 1, 4), "    ");
  EXPECT_EQ(AttrAt(24, 1), 0x17);  // the freed row takes the background colour
  EXPECT_EQ(RowText(25, 1, 5), "row25");
  EXPECT_EQ(platform::TextRow(), 24);
  EXPECT_EQ(platform::TextColumn(), 1);

  platform::SetTextCursor(25, 7);
  platform::Print("!");  // a line end on the last row scrolls the window too
  EXPECT_EQ(RowText(25, 1, 7), "row25 !");
  EXPECT_EQ(RowText(1, 1, 4), "row3");
  EXPECT_EQ(platform::TextRow(), 24);
}

TEST_F(TextTest, ScrollingIn320x200MovesEightPixelsAndKeepsTheLastRow) {
  FreshMode(Mode::Mode320x200);
  platform::FillBox(0, 8, 319, 15, 3);     // text row 2
  platform::FillBox(0, 192, 319, 199, 5);  // text row 25
  platform::SetTextCursor(24, 1);
  platform::Print("A");
  EXPECT_EQ(platform::TextRow(), 24);
  EXPECT_EQ(platform::TextColumn(), 1);
  EXPECT_EQ(platform::GetPixel(100, 0), 3);  // row 2 moved to row 1
  EXPECT_EQ(platform::GetPixel(100, 8), 0);
  for (int y = 192; y < 200; ++y) EXPECT_EQ(platform::GetPixel(17, y), 5);
  // The "A" went up to row 23; row 24 is blank.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The top bit of a font byte is the leftmost pixel of the cell, hence the mask 0x80 moved
      // right by x.
      const bool lit = platform::kFont8x8['A'][y] & (0x80 >> x);
      ASSERT_EQ(platform::GetPixel(x, 176 + y), lit ? 15 : 0);
      ASSERT_EQ(platform::GetPixel(x, 184 + y), 0);
    }
}

// A printed cell replaces its whole background: the unlit pixels become 0 and do not let the fill
// colour 4 show through. Row 2, column 3 with 8x16 cells covers x 16 to 23 and y 16 to 31.
TEST_F(TextTest, GraphicsCellsAreOpaque) {
  FreshMode(Mode::Mode640x480);
  platform::FillBox(0, 0, 639, 479, 4);
  platform::SetForeground(14);
  platform::SetTextCursor(2, 3);
  // Forgets the changes of the mode switch and the fill, so the dirty list checked below holds the
  // print alone.
  platform::MarkPresented();
  platform::Print("A", PrintEnd::Stay);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool lit = platform::kFont8x16['A'][y] & (0x80 >> x);
      ASSERT_EQ(platform::GetPixel(16 + x, 16 + y), lit ? 14 : 0) << x << "," << y;
    }
  // Pixels just left of, right of and below the cell keep the fill, so the print did not spill
  // over.
  EXPECT_EQ(platform::GetPixel(15, 16), 4);
  EXPECT_EQ(platform::GetPixel(24, 16), 4);
  EXPECT_EQ(platform::GetPixel(16, 32), 4);
  const auto& s = platform::GetScreen();  // only the cell needs presenting
  ASSERT_EQ(s.dirtyCount, 1);
  EXPECT_EQ(s.dirty[0].x0, 16);
  EXPECT_EQ(s.dirty[0].y0, 16);
  EXPECT_EQ(s.dirty[0].x1, 23);
  EXPECT_EQ(s.dirty[0].y1, 31);
  EXPECT_FALSE(s.fullDirty);
}

// A number takes a space or minus sign in front and a space behind: " 12 ", " 0 " and "-305 " make
// 4 + 3 + 5 = 12 columns.
TEST_F(TextTest, PrintNumberAndSpaces) {
  platform::PrintNumber(12, PrintEnd::Stay);
  platform::PrintNumber(0, PrintEnd::Stay);
  platform::PrintNumber(-305, PrintEnd::Stay);
  EXPECT_EQ(RowText(1, 1, 12), " 12  0 -305 ");
  EXPECT_EQ(platform::TextColumn(), 13);

  platform::SetTextCursor(3, 1);
  platform::Print("x", PrintEnd::Stay);
  platform::PrintSpaces(85, PrintEnd::Stay);  // 85 mod 80
  platform::Print("y", PrintEnd::Stay);
  EXPECT_EQ(RowText(3, 1, 7), "x     y");

  // The count is taken modulo the width of the mode: 43 mod 40 leaves 3 spaces, so the cursor is
  // at column 4.
  FreshMode(Mode::Mode320x200);
  platform::PrintSpaces(43, PrintEnd::Stay);
  EXPECT_EQ(platform::TextColumn(), 4);
}

// An attribute is background * 16 + foreground. Foregrounds 16 to 31 are the colours 0 to 15 with
// the blink bit: 20 gives 128 + 4, plus 3 * 16 for the background.
TEST_F(TextTest, TextColours) {
  EXPECT_TRUE(platform::SetTextColours(11, 9));  // light cyan on blue
  platform::Print("m", PrintEnd::Stay);
  EXPECT_EQ(AttrAt(1, 1), 1 * 16 + 11);
  platform::SetTextColours(20, 3);  // blinking red on cyan
  platform::Print("n", PrintEnd::Stay);
  EXPECT_EQ(AttrAt(1, 2), 128 + 3 * 16 + 4);
  // Changes the foreground only: background 3 stays, and a colour below 16 drops the blink bit.
  platform::SetForeground(2);
  platform::Print("o", PrintEnd::Stay);
  EXPECT_EQ(AttrAt(1, 3), 3 * 16 + 2);

  platform::ClearScreen();  // blanks in the current background
  EXPECT_EQ(AttrAt(25, 80), 3 * 16 + 2);
  EXPECT_EQ(platform::CharAt(1, 1), ' ');
  EXPECT_EQ(platform::TextRow(), 1);

  EXPECT_FALSE(platform::SetTextColours(32, 0));
  EXPECT_FALSE(platform::SetTextColours(0, 16));
  EXPECT_EQ(failures, 2);
  // The refused calls above must have left the colours alone, which only a fresh print can show.
  platform::Print("p", PrintEnd::Stay);
  EXPECT_EQ(AttrAt(1, 1), 3 * 16 + 2);

  FreshMode(Mode::Mode640x480);
  EXPECT_FALSE(platform::SetTextColours(1, 1));
  EXPECT_EQ(failures, 3);
}

TEST_F(TextTest, ForegroundRangesPerMode) {
  struct Case {
    Mode mode;
    int colour;
    bool ok;
  };
  const Case cases[] = {
      {Mode::Mode640x480, 15, true},   {Mode::Mode640x480, 16, false},
      {Mode::Mode320x200, 255, true},  {Mode::Mode320x200, 256, false},
      {Mode::ModeText80x25, 31, true}, {Mode::ModeText80x25, 32, false},
      {Mode::ModeText80x25, 0, true},  {Mode::Mode640x480, -5, false},
  };
  for (const auto& c : cases) {
    FreshMode(c.mode);
    // The count starts again for each case, so a refused colour must report exactly one failure.
    failures = 0;
    const int before = platform::Foreground();
    EXPECT_EQ(platform::SetForeground(c.colour), c.ok) << c.colour;
    EXPECT_EQ(platform::Foreground(), c.ok ? c.colour : before);
    EXPECT_EQ(failures, c.ok ? 0 : 1);
  }
}

// An absent row or column keeps its present value. One bad argument refuses the whole call: a
// visibility of 2 leaves the cursor at 4, 5 even though row 2, column 2 is valid.
TEST_F(TextTest, SetTextCursorRanges) {
  struct Case {
    Mode mode;
    std::optional<int> row, col, visible;
    bool ok;
  };
  const Case cases[] = {
      {Mode::Mode640x480, 30, 80, {}, true},   {Mode::Mode640x480, 31, 1, {}, false},
      {Mode::Mode320x200, 25, 40, {}, true},   {Mode::Mode320x200, 1, 41, {}, false},
      {Mode::ModeText80x25, 26, 1, {}, false}, {Mode::ModeText80x25, 0, 1, {}, false},
      {Mode::ModeText80x25, 1, 0, {}, false},  {Mode::ModeText80x25, 2, 2, 2, false},
      {Mode::ModeText80x25, {}, 9, {}, true},
  };
  for (const auto& c : cases) {
    FreshMode(c.mode);
    platform::SetTextCursor(4, 5);
    failures = 0;
    EXPECT_EQ(platform::SetTextCursor(c.row, c.col, c.visible), c.ok);
    EXPECT_EQ(failures, c.ok ? 0 : 1);
    EXPECT_EQ(platform::TextRow(), c.ok ? c.row.value_or(4) : 4);
    EXPECT_EQ(platform::TextColumn(), c.ok ? c.col.value_or(5) : 5);
  }
}

TEST_F(TextTest, CursorVisibilitySurvivesModeSwitches) {
  // The reference is taken once and read after the switches, so GetScreen must keep returning the
  // same object.
  const auto& s = platform::GetScreen();
  platform::SetTextCursor(std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(s.cursorVisible);
  platform::SetMode(Mode::Mode640x480);
  platform::SetMode(Mode::ModeText80x25);
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.cursorRow, 1);
  EXPECT_EQ(s.cursorCol, 1);
  platform::SetTextCursor(std::nullopt, std::nullopt, 0);
  EXPECT_FALSE(s.cursorVisible);
}

TEST_F(TextTest, TextModeChangesAskForAFullPresent) {
  // The mode switch in SetUp may have asked for a full present itself, so that request is cleared
  // before the print is tested.
  platform::MarkPresented();
  const auto& s = platform::GetScreen();
  const uint64_t version = s.version;
  platform::Print("q");
  EXPECT_TRUE(s.fullDirty);
  EXPECT_GT(s.version, version);
}

// Characters come back as 0 to 255, so byte 0xb3 reads as 179 and not as a negative char, and -1
// is left free to mean failure. The two reads off the page and the one in a graphics mode report
// one failure each.
TEST_F(TextTest, CharAtIsForTextModeCells) {
  platform::SetTextCursor(25, 80);
  platform::Print("\xb3", PrintEnd::Stay);
  EXPECT_EQ(platform::CharAt(25, 80), 179);
  EXPECT_EQ(platform::CharAt(26, 1), -1);
  EXPECT_EQ(platform::CharAt(1, 81), -1);
  FreshMode(Mode::Mode640x480);
  EXPECT_EQ(platform::CharAt(1, 1), -1);
  EXPECT_EQ(failures, 3);
}

}  // namespace
