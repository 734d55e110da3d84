// The game-over sequence: the music runs out first, the score box and its pulse, the flag.
#include "game/game_over.h"

#include <gtest/gtest.h>

#include <string>

#include "board/score_board.h"
#include "game/game_loop.h"
#include "hud/score_panel.h"
#include "machine/introspection.h"
#include "music/tone_generator.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::GraphicsText;
using screen_support::kMs;
using screen_support::kSecond;
using screen_support::Pixel;
using screen_support::ScratchDirectory;

TEST(GameOverText, IsCentredOnRow14) {
  struct Case {
    long points;
    std::string text;
    int column;
  };
  const Case cases[] = {
      {0, "SCORE:  0", 36},
      {1234, "SCORE:  1234", 34},
      {12345, "SCORE:  12345", 34},
      {-50, "SCORE: -50", 35},
      {2'000'000'000, "SCORE:  2000000000", 31},  // points are shown in full
  };
  for (const Case& c : cases) {
    const std::string text = game::GameOverText(c.points);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(game::GameOverColumn(text), c.column) << c.points;
  }
}

class GameOverTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetMode(platform::Mode::ModeText80x25);
    platform::SetMode(platform::Mode::Mode640x480);
    music::ResetToneGenerator();
    board::ScoreBoard.points = 0;
    game::GameOverFlag = false;
    bells = 0;
  }
  void TearDown() override {
    music::ResetToneGenerator();
    board::ScoreBoard.points = 0;
    game::GameOverFlag = false;
    ScreenTest::TearDown();
  }
  static inline int bells = 0;
  static inline uint64_t bell_ns = 0;
  static inline int sounding_polls = 0;
  static inline screen_support::WatchingBackend* watched = nullptr;
};

TEST_F(GameOverTest, TheBoxShowsTheScoreAndOnlyEnterEndsIt) {
  board::ScoreBoard.points = 0;
  backend_.ScheduleKey(1 * kSecond, "a");
  backend_.ScheduleKey(2 * kSecond, " ");
  backend_.ScheduleKey(3 * kSecond, std::string("\0\x1c", 2));
  backend_.ScheduleKey(4 * kSecond, "\r");
  game::GameOverBox();
  EXPECT_GE(backend_.now_ns_, 4 * kSecond);
  EXPECT_LT(backend_.now_ns_, 4 * kSecond + 50 * kMs);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_EQ(GraphicsText(14, 36, 9, 14), "SCORE:  0");
  EXPECT_EQ(GraphicsText(14, 35, 1, 14), " ");
  // Three nested frames, ten pixels each, around the black field.
  EXPECT_EQ(Pixel(170, 170), 13);
  EXPECT_EQ(Pixel(470, 260), 13);
  EXPECT_EQ(Pixel(180, 180), 12);
  EXPECT_EQ(Pixel(190, 190), 11);
  EXPECT_EQ(Pixel(199, 215), 11);
  EXPECT_EQ(Pixel(200, 215), 0);
  EXPECT_EQ(Pixel(440, 230), 0);
  EXPECT_EQ(Pixel(169, 170), 0);
  EXPECT_EQ(platform::ScreenName(), "gameover");
  // Paced by frames: four seconds took about 240 frame waits (two passes each).
  EXPECT_GT(backend_.waits_, 200);
  EXPECT_LT(backend_.waits_, 300);
}

TEST_F(GameOverTest, ThePulseRunsThroughTheColours) {
  backend_.ScheduleKey(1 * kSecond, "\r");
  game::GameOverBox();
  // After about 120 passes the phase is near 1.08.
  const auto& reg = platform::GetScreen().palette;
  EXPECT_NEAR(reg[14][0], 55, 2);  // |63 sin(1.08)|
  EXPECT_EQ(reg[11][2], 0);
  EXPECT_EQ(reg[12][1], 0);
  EXPECT_EQ(reg[13][0], 0);
}

TEST_F(GameOverTest, WithNothingQueuedThereIsNoBeepAndTheTableFollows) {
  ScratchDirectory dir;
  platform::ToneGeneratorHooks hooks;
  hooks.bell = [] { ++bells; };
  platform::SetToneGeneratorHooks(hooks);
  board::ScoreBoard.points = 150;
  backend_.ScheduleKey(1 * kSecond, "\r");  // the box
  backend_.ScheduleKey(2 * kSecond, "A");   // the name
  backend_.ScheduleKey(3 * kSecond, "\r");
  backend_.ScheduleKey(4 * kSecond, "x");  // the table
  game::GameOver();
  EXPECT_EQ(bells, 0);
  EXPECT_TRUE(game::GameOverFlag);
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::Off);
  EXPECT_EQ(screen_support::ReadBytes("vorkat.hsc").substr(0, 12), "A\r\n 150 \r\n\r\n");
}

TEST_F(GameOverTest, QueuedMusicPlaysOutBeforeTheBeepAndTheBox) {
  ScratchDirectory dir;
  watched = &backend_;
  platform::ToneGeneratorHooks hooks;
  hooks.isRunning = [] { return watched->now_ns_ < 700 * kMs; };  // the rest of a song line
  hooks.bell = [] {
    ++bells;
    bell_ns = watched->now_ns_;
    EXPECT_EQ(Pixel(175, 175), 0);  // the box is not drawn yet
  };
  // The bell sounds for a quarter second; the box comes only after it.
  sounding_polls = 0;
  hooks.bellSounding = [] {
    EXPECT_EQ(Pixel(175, 175), 0);
    ++sounding_polls;
    return watched->now_ns_ < bell_ns + 250 * kMs;
  };
  platform::SetToneGeneratorHooks(hooks);
  music::SetMusicEvents(music::MusicEvents::On);
  ASSERT_TRUE(music::TryQueueEntry({music::EntryKind::Note, 100, 440}));
  backend_.ScheduleKey(1 * kSecond, "\r");
  backend_.ScheduleKey(2 * kSecond, "x");
  game::GameOver();
  EXPECT_EQ(bells, 1);
  EXPECT_GE(bell_ns, 700 * kMs);
  EXPECT_GT(sounding_polls, 200);  // polled every millisecond of the quarter second
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::Off);
}

}  // namespace
