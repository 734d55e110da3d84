// The help pages: the two pages' text, the distance colouring, the rainbow a pass per frame, the
// scroll from row 24, the keys that end each page, and F1 in a game.
#include "pages/read_me.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hud/game_screen.h"
#include "machine/introspection.h"
#include "music/tone_generator.h"
#include "support/game_fixture.h"
#include "support/pages_support.h"
#include "support/screen_fixture.h"

namespace {

using pages_support::kFrame320_ns;
using pages_support::kMs;
using pages_support::kSecond;
using pages_support::PixelOf;
using pages_support::RowText;
using pages_support::Snapshot;

// Distances and colours on the first page are measured from here. The distance at the point itself
// is 0, so a lit dot there looks like background and RowText must be told of it to read row 13.
constexpr platform::Pt kCentre{160, 100};

bool IsFirstPage(const platform::Screen& s) {
  return RowText(s, 3) == "Try to catch the soldier who's jumping";
}

// Keeps a copy of each 320x200 frame the pages wait on, so a test can schedule its keys, let
// InfoPages run to its end and then look back at what was shown.
class HelpPagesTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetBackend(&frames_);
    platform::SetMode(platform::Mode::Mode640x480);
    frames_.on_wait = [this] {
      // The 640x480 screen before and after the pages must stay out of shots_, whose first entry
      // the tests take for the first help frame.
      if (platform::CurrentMode() != platform::Mode::Mode320x200) return;
      shots_.push_back({frames_.now_ns_, pages_support::Take(), platform::ScreenName()});
    };
  }
  struct Frame {
    uint64_t at_ns;
    Snapshot screen;
    std::string name;
  };
  // The last frame shown before `t_ns`.
  const Frame& ShownAt(uint64_t t_ns) const {
    // Starting at the first frame gives an answer even for a time before it, but shots_ must not
    // be empty. The strict comparison leaves out a frame taken exactly at t_ns, so asking for the
    // moment of a key gives the picture from before it.
    const Frame* found = &shots_.front();
    for (const Frame& f : shots_)
      if (f.at_ns < t_ns) found = &f;
    return *found;
  }
  pages_support::FrameBackend frames_;
  std::vector<Frame> shots_;
};

// The page tests compare the palette with RainbowColour itself, so a wrong formula would pass
// there; these literal values pin it down.
TEST(RainbowColour, FollowsTheSineSquaresOfThePhase) {
  EXPECT_EQ(pages::RainbowColour(35, 0.01f), (pages::Rgb{49, 0, 45}));
  EXPECT_EQ(pages::RainbowColour(1, 0.01f), (pages::Rgb{49, 45, 0}));
  EXPECT_EQ(pages::RainbowColour(255, 0.02f), (pages::Rgb{49, 0, 46}));
}

// Nine pairs of four characters make 36, and one more blank and face make 38. The slice from 32
// holds the ninth pair and that last face.
TEST(SmileyRow, NineFacePairsAndOneMoreFace) {
  const std::string row = pages::SmileyRow();
  ASSERT_EQ(row.size(), 38u);
  EXPECT_EQ(row.substr(0, 4), " \x01 \x02");
  EXPECT_EQ(row.substr(32, 6), " \x01 \x02 \x01");
}

TEST_F(HelpPagesTest, FirstPageInDistanceColoursUnderAMovingRainbow) {
  frames_.ScheduleKey(1 * kSecond, "a");
  frames_.ScheduleKey(2 * kSecond, "b");
  pages::InfoPages();
  ASSERT_GE(shots_.size(), 3u);
  const platform::Screen& s = *shots_.front().screen;
  pages_support::Shot(s, "help_page_1");
  EXPECT_EQ(shots_.front().name, "help");

  // The pixel at the centre belongs to the 'v' of "activate" and is coloured 0 (black).
  EXPECT_EQ(RowText(s, 3), "Try to catch the soldier who's jumping");
  EXPECT_EQ(RowText(s, 5), " around before the AH-64D Apache gets");
  EXPECT_EQ(RowText(s, 7), "              him!!!!!!!");
  EXPECT_EQ(RowText(s, 11), " If the ACID-O-METER is full press the");
  EXPECT_EQ(RowText(s, 13, kCentre), "   SPACE BAR to activate an acidrain");
  EXPECT_EQ(RowText(s, 15), " which will eat away the highest stones.");
  EXPECT_EQ(RowText(s, 19), "Sometimes you can control a falling bomb");
  EXPECT_EQ(RowText(s, 21), " with which you can destroy some stones.");
  for (int row : {1, 2, 4, 6, 8, 9, 10, 12, 14, 16, 17, 18, 20, 22, 23, 24, 25})
    EXPECT_EQ(RowText(s, row), "") << "row " << row;
  EXPECT_EQ(PixelOf(s, 160, 100), 0);
  EXPECT_NE(platform::kFont8x8[static_cast<unsigned char>('v')][4] & 0x80, 0);

  // Every lit pixel carries its rounded distance from the centre.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = PixelOf(s, x, y);
      // Colour 0 is the background and the centre dot. A lit dot at (163, 104) is 5 away and has
      // colour 5; the farthest corner, (0, 0), is 188.7 away, which rounds to 189 and still fits
      // the 256 registers.
      if (c == 0) continue;
      const double d = std::hypot(x - 160.0, y - 100.0);
      ASSERT_EQ(c, platform::RoundEven(d)) << x << "," << y;
    }
  }
  // The first frame shows the first pass (phase 0.01), the next one the second pass.
  for (int c = 1; c <= 255; ++c) {
    const auto& reg = s.palette[static_cast<size_t>(c)];
    const pages::Rgb want = pages::RainbowColour(c, 0.01f);
    ASSERT_EQ((pages::Rgb{reg[0], reg[1], reg[2]}), want) << c;
  }
  const auto& next = shots_[1].screen->palette[70];
  EXPECT_EQ((pages::Rgb{next[0], next[1], next[2]}), pages::RainbowColour(70, 0.02f));
  EXPECT_GT(shots_[1].at_ns, shots_[0].at_ns);
  EXPECT_LE(shots_[1].at_ns - shots_[0].at_ns, kFrame320_ns);
  EXPECT_EQ(s.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));

  // Each page lasts until its key; the program comes back on the 640x480 screen.
  EXPECT_LE(frames_.now_ns_, 2 * kSecond + kFrame320_ns);
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_TRUE(IsFirstPage(*ShownAt(1 * kSecond).screen));
  EXPECT_FALSE(IsFirstPage(*ShownAt(2 * kSecond).screen));
}

TEST_F(HelpPagesTest, SecondPageScrollsInFromRowTwentyFour) {
  frames_.ScheduleKey(200 * kMs, "a");
  frames_.ScheduleKey(1 * kSecond, "b");
  pages::InfoPages();
  // The last frame before the second key, 800 ms after the first, shows the text where the scroll
  // has left it.
  const platform::Screen& s = *ShownAt(1 * kSecond).screen;
  pages_support::Shot(s, "help_page_2");
  const std::string smileys = pages::SmileyRow();
  // Code page 437 double lines. Seven blanks, a corner, 24 of these and the other corner make the
  // 33 columns that the box's side rows are checked for below.
  const std::string box_edge(24, '\xCD');
  const std::vector<std::string> want = {
      "",
      "",
      "",
      smileys,
      "",
      " If you think that this program is not",
      "",
      "   so bad, then please please please",
      "",
      "  write a postcard or a letter to me!!",
      "",
      "       I would be very happy! :-)",
      "",
      smileys,
      "",
      "",
      "       \xC9" + box_edge + "\xBB",
  };
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(RowText(s, static_cast<int>(i) + 1), want[i]) << "row " << i + 1;
  for (int row = 18; row <= 22; ++row) {
    const std::string text = RowText(s, row);
    ASSERT_EQ(text.size(), 33u) << row;
    EXPECT_EQ(text.substr(0, 8), "       \xBA") << row;
    EXPECT_EQ(text.back(), '\xBA') << row;
  }
  EXPECT_EQ(RowText(s, 23), "       \xC8" + box_edge + "\xBC");
  EXPECT_EQ(RowText(s, 24), "");
  EXPECT_EQ(RowText(s, 25), "");
}

TEST_F(HelpPagesTest, AKeyWaitingBeforehandEndsTheFirstPageAfterOnePass) {
  platform::PushKey("x");
  frames_.ScheduleKey(1 * kSecond, "b");
  pages::InfoPages();
  ASSERT_GE(shots_.size(), 2u);
  EXPECT_TRUE(IsFirstPage(*shots_[0].screen));
  EXPECT_FALSE(IsFirstPage(*shots_[1].screen));
  // The phase runs on into the second page.
  const auto& reg = shots_[1].screen->palette[200];
  EXPECT_EQ((pages::Rgb{reg[0], reg[1], reg[2]}), pages::RainbowColour(200, 0.02f));
}

class InfoKeyTest : public game_testing::GameFixture {};

TEST_F(InfoKeyTest, F1ShowsTheHelpPagesAndRedrawsTheGameWithTheMusicSuspended) {
  pages_support::FrameBackend frames;
  platform::SetBackend(&frames);
  bool saw_help = false;
  frames.on_wait = [&] {
    // Once true it stays true; the waits after the help pages would otherwise clear it again.
    saw_help = saw_help || (platform::CurrentMode() == platform::Mode::Mode320x200 &&
                            platform::ScreenName() == "help");
  };
  // The same seed is set again before the key is handled, so that random choices in drawing the
  // game screen repeat and the two pictures can be compared byte for byte.
  platform::SetRandomState(4242);
  hud::DrawGameScreen();
  // This has to be a copy, because the help pages draw over the live screen.
  const std::vector<uint8_t> game(platform::GetScreen().pixels.begin(),
                                  platform::GetScreen().pixels.end());
  music::SetMusicEvents(music::MusicEvents::On);
  platform::SetRandomState(4242);
  frames.ScheduleKey(500 * kMs, "a");
  frames.ScheduleKey(1 * kSecond, "b");
  // F1 is a zero byte followed by a semicolon. Without the length the string would end at the zero
  // and be empty.
  game::HandleKey(std::string("\0;", 2));
  EXPECT_TRUE(saw_help);
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_TRUE(std::equal(game.begin(), game.end(), platform::GetScreen().pixels.begin()))
      << "the game screen is drawn again";
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::Suspended);
  EXPECT_EQ(platform::ScreenName(), "game");
  EXPECT_EQ(platform::QueuedKeys(), 0);
  // The music state outlives the test, so it is switched off for the tests that follow.
  music::SetMusicEvents(music::MusicEvents::Off);
}

}  // namespace
