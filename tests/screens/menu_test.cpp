// The main menu and the setup screen: the banner, the cursor rules, the setup texts and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/score_board.h"
#include "board/settings.h"
#include "hud/score_panel.h"
#include "screens/main_menu.h"
#include "screens/setup_screen.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::AttrAt;
using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::TextAt;
using screen_support::WriteBytes;

const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);
const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

constexpr int kHighlight = 1 * 16 + 11;  // light cyan on blue
constexpr int kItemColour = 5;
constexpr int kGreen = 2;
constexpr int kRed = 4;

TEST(MenuCursor, MovesByTheLastCharacterWithoutWrapping) {
  struct Case {
    std::string key;
    int16_t from;
    int16_t to;
  };
  const Case cases[] = {
      {kUp, 1, 1},
      {kUp, 3, 2},
      {"8", 3, 2},
      {"H", 3, 2},
      {kDown, 5, 5},
      {kDown, 3, 4},
      {"2", 3, 4},
      {"P", 3, 4},
      {"h", 3, 3},
      {"p", 3, 3},
      {"x", 3, 3},
      {kEnter, 3, 3},
      {std::string("\0K", 2), 3, 3},
  };
  for (const Case& c : cases) {
    int16_t selection = c.from;
    screens::MoveSelection(c.key, selection, 5);
    EXPECT_EQ(selection, c.to) << "key " << c.key.back() << " from " << c.from;
  }
  EXPECT_TRUE(screens::IsPickKey("\r"));
  EXPECT_TRUE(screens::IsPickKey(" "));
  EXPECT_TRUE(screens::IsPickKey("5"));
  EXPECT_FALSE(screens::IsPickKey(std::string("\0\x1c", 2)));
}

TEST(MenuBanner, EightRowsOfFiftyOneBlockCells) {
  for (int row = 0; row < 8; ++row) {
    const std::string cells = screens::BannerRow(row);
    ASSERT_EQ(cells.size(), 51u);
    for (char c : cells) {
      const unsigned char u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u == ' ' || u == 0xDF || u == 0xDC || u == 0xDB) << "row " << row;
    }
  }
  // No cell column is used by two letters: the six letters stand apart, with blank columns
  // between them.
  int blank_runs = 0;
  bool in_blank = true;
  for (int col = 0; col < 51; ++col) {
    bool blank = true;
    for (int row = 0; row < 8; ++row)
      blank = blank && screens::BannerRow(row)[static_cast<size_t>(col)] == ' ';
    if (!blank && in_blank) ++blank_runs;
    in_blank = blank;
  }
  EXPECT_EQ(blank_runs, 6);
}

class MenuTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetMode(platform::Mode::Mode640x480);  // the main flow's screen before the menu
    for (int i = 1; i <= 4; ++i) board::option[i] = board::kOn;
    board::ScoreBoard.points = 0;
    // Before each key: which menu row is highlighted, and the setup rows' texts.
    backend_.on_key_wait = [this] {
      Seen seen;
      for (int row = 17; row <= 21; ++row) {
        if (AttrAt(row, 33) == kHighlight) seen.menu_row = row - 16;
        if (AttrAt(row, 29) == kHighlight) seen.setup_row = row - 16;
      }
      if (AttrAt(21, 37) == kHighlight) seen.setup_row = 5;
      for (int row = 17; row <= 20; ++row) {
        seen.values.push_back(TextAt(row, 41, 12));
        seen.value_attrs.push_back(AttrAt(row, 51));
      }
      seen.items = TextAt(17, 33, 13);
      seen_.push_back(seen);
    };
  }
  void TearDown() override {
    for (int i = 1; i <= 4; ++i) board::option[i] = board::kOn;
    ScreenTest::TearDown();
  }
  struct Seen {
    int menu_row = 0;   // 0: none highlighted in the item column
    int setup_row = 0;  // 1..4, 5 = BACK
    std::vector<std::string> values;
    std::vector<int> value_attrs;
    std::string items;
  };
  std::vector<Seen> seen_;
};

TEST_F(MenuTest, DrawsTheFramedBannerAndTheItems) {
  backend_.Keys({kEnter});
  screens::MainMenu();  // START
  ASSERT_EQ(platform::GetScreen().mode, platform::Mode::ModeText80x25);
  EXPECT_EQ(TextAt(3, 13, 55),
            "\xDA\xC4         t h e     u n b e l i e v a b l e         \xC4\xBF");
  EXPECT_EQ(AttrAt(3, 13), 1);
  EXPECT_EQ(TextAt(14, 13, 2), "\xC0\xC4");
  EXPECT_EQ(TextAt(14, 66, 2), "\xC4\xD9");
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(TextAt(5 + row, 15, 51), screens::BannerRow(row));
    EXPECT_EQ(AttrAt(5 + row, 15), kGreen);
  }
  EXPECT_EQ(TextAt(17, 33, 13), "[   START   ]");
  EXPECT_EQ(AttrAt(17, 33), kHighlight);
  EXPECT_EQ(TextAt(18, 33, 13), "    SETUP    ");
  EXPECT_EQ(TextAt(19, 33, 13), "   READ ME   ");
  EXPECT_EQ(TextAt(20, 33, 13), "  HIGHSCORE  ");
  EXPECT_EQ(TextAt(21, 33, 13), "     END     ");
  EXPECT_EQ(AttrAt(21, 33), kItemColour);
}

TEST_F(MenuTest, TheHighlightStopsAtStartAndEnd) {
  backend_.Keys({kUp, "P", kDown, "2", kDown, kDown, kDown, "H", "8", kUp, kUp, kEnter});
  screens::MainMenu();
  std::vector<int> rows;
  for (const Seen& s : seen_) rows.push_back(s.menu_row);
  EXPECT_EQ(rows, (std::vector<int>{1, 1, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1}));
  EXPECT_EQ(backend_.now_ns_, backend_.last_key_ns_);  // slept from key to key
}

TEST_F(MenuTest, SetupTogglesBombsAndKeepsTheChangesOnEsc) {
  backend_.Keys({kDown, kEnter,                     // SETUP
                 kUp, kDown, kEnter,                // BOMBS: BETTER NOT
                 kEnter,                            // back to OF COURSE
                 kEnter,                            // BETTER NOT again
                 kDown, kDown, kDown, kDown, kEsc,  // stops at BACK; ESC leaves
                 kUp, kEnter});                     // START
  screens::MainMenu();
  ASSERT_EQ(seen_.size(), 14u);
  // In the setup screen: the row names' highlight, no wrap-around above MUSIC or below BACK.
  std::vector<int> rows;
  for (size_t i = 2; i < 12; ++i) rows.push_back(seen_[i].setup_row);
  EXPECT_EQ(rows, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 4, 5, 5}));
  const Seen& first = seen_[2];
  EXPECT_EQ(first.values[0], "        YES ");
  EXPECT_EQ(first.values[1], "  OF COURSE ");
  EXPECT_EQ(first.values[2], "   WAY COOL ");
  EXPECT_EQ(first.values[3], "        YEP ");
  EXPECT_EQ(first.value_attrs[1], kGreen);
  EXPECT_EQ(seen_[5].values[1], " BETTER NOT ");  // the old text fully overwritten
  EXPECT_EQ(seen_[5].value_attrs[1], kRed);
  EXPECT_EQ(seen_[6].values[1], "  OF COURSE ");
  EXPECT_EQ(seen_[6].value_attrs[1], kGreen);
  EXPECT_EQ(seen_[7].values[1], " BETTER NOT ");
  // After ESC: the menu again, SETUP still highlighted, the change kept.
  EXPECT_EQ(seen_[12].menu_row, 2);
  EXPECT_EQ(seen_[12].items, "    START    ");
  EXPECT_EQ(board::option[board::kBombs], board::kOff);
  EXPECT_EQ(board::option[board::kMusic], board::kOn);
  // The setup texts beside the menu items were erased in black.
  EXPECT_EQ(AttrAt(18, 30), 0);
  EXPECT_EQ(AttrAt(18, 50), 0);
}

TEST_F(MenuTest, MusicSwitchedOffShowsNoInRed) {
  board::option[board::kMusic] = board::kOff;
  backend_.Keys({kDown, kEnter, kEnter, kEsc, kUp, kEnter});
  screens::MainMenu();
  EXPECT_EQ(seen_[2].values[0], "         NO ");
  EXPECT_EQ(seen_[2].value_attrs[0], kRed);
  EXPECT_EQ(seen_[3].values[0], "        YES ");  // Enter on MUSIC switched it on
  EXPECT_EQ(seen_[3].value_attrs[0], kGreen);
  EXPECT_EQ(board::option[board::kMusic], board::kOn);
}

TEST_F(MenuTest, BackLeavesTheSetup) {
  backend_.Keys({kDown, kEnter, kDown, kDown, kDown, kDown, " ", kUp, "5"});
  screens::MainMenu();
  ASSERT_EQ(seen_.size(), 9u);
  EXPECT_EQ(seen_[6].setup_row, 5);
  EXPECT_EQ(seen_[7].menu_row, 2);  // back in the menu, SETUP highlighted
  EXPECT_EQ(seen_[7].setup_row, 0);
}

TEST_F(MenuTest, HighscoreAndReadMeComeBackWithTheSameItemHighlighted) {
  ScratchDirectory dir;
  const std::string file = std::string("Zed\r\n 70 \r\n") + [] {
    std::string rest;
    for (int i = 0; i < 9; ++i) rest += "\r\n 0 \r\n";
    return rest;
  }();
  WriteBytes("vorkat.hsc", file);
  backend_.Keys({kDown, kDown, kEnter,  // READ ME
                 "a", "b",              // end its two pages
                 kDown, kEnter,         // HIGHSCORE
                 "x",                   // ends the table
                 kUp, kUp, kUp, kEnter});
  screens::MainMenu();
  ASSERT_EQ(seen_.size(), 9u);
  EXPECT_EQ(seen_[3].menu_row, 3);                      // after READ ME
  EXPECT_EQ(seen_[5].menu_row, 4);                      // after the table
  EXPECT_EQ(TextAt(5, 15, 51), screens::BannerRow(0));  // the banner is back
  EXPECT_EQ(ReadBytes("vorkat.hsc"), file);             // no prompt, the file rewritten unchanged
}

TEST_F(MenuTest, EndAndEscEndTheProgramWithStatusZero) {
  EXPECT_EXIT(
      {
        backend_.Keys({kDown, kDown, kDown, kDown, kEnter});
        backend_.Keys({"x"}, 5 * screen_support::kSecond);  // past the credits
        screens::MainMenu();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        backend_.Keys({kDown, kEsc});
        backend_.Keys({"x"}, 5 * screen_support::kSecond);  // past the credits
        screens::MainMenu();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SetupTexts, EachPairOfValueTextsHasOneLength) {
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(screens::SetupText(row, 1).size(), screens::SetupText(row, 2).size()) << row;
  }
  EXPECT_EQ(screens::SetupText(2, 1), " OF COURSE");
  EXPECT_EQ(screens::SetupText(2, 2), "BETTER NOT");
  EXPECT_EQ(screens::SetupText(4, 0), " ACIDRAIN ");
}

}  // namespace
