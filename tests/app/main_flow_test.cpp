// Start-up, the first-pass screens, the reset between games and the error policy.
#include "app/main_flow.h"

#include <gtest/gtest.h>

#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "game/game_loop.h"
#include "hud/score_panel.h"
#include "machine/display.h"
#include "machine/error_policy.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "support/fake_backend.h"

namespace {

// Checks the program's start-up, the clearing of game state between games, and what a failed
// display step does, all over a fake backend. The fixture installs the backend and the error
// policy before each of its tests; the two error-policy tests do the same by hand. Board, options
// and random state are globals that outlive a test, so tests set what they rely on first.
class MainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetFailureSink(platform::ErrorPolicy);
  }
  testing_support::FakeBackend backend_;
};

TEST_F(MainFlowTest, StartUpSetsOptionsAndSeedsAfterTheLoaders) {
  // Turned off first, so the loop below proves that StartUp wrote the option and not that it was
  // on already.
  board::option[board::kBombs] = board::kOff;
  platform::SetRandomState(327680);
  app::StartUp();
  for (int i = board::kMusic; i <= board::kAcidRain; ++i) EXPECT_EQ(board::option[i], board::kOn);
  // The low byte is what the loaders' draws left; bits 8..23 come from the clock's pattern.
  uint32_t after_loaders = platform::RandomState() & 0xFF;
  // From the same starting state the loaders' draws repeat exactly, so the low byte must too,
  // whatever the clock reads.
  platform::SetRandomState(327680);
  app::StartUp();
  EXPECT_EQ(platform::RandomState() & 0xFF, after_loaders);
  EXPECT_NE(platform::RandomState(), 327680u);
}

TEST_F(MainFlowTest, ResetClearsTheGameButKeepsOptionsAndParachute) {
  // Nonzero values, so that a field the reset skips shows up below.
  board::BombActive = 1;
  board::BombCountdown = 9;
  board::Helicopter = {1, 5, 7, 3, 2, 1.5f};
  board::Soldier = {4, 8, 2, 1, 11, 2.0f};
  board::AcidMeter = {64, 1};
  board::ScoreBoard = {150, 12, 1, 3};
  board::Playfield(0, 24) = 1;
  board::ColourField(12, 23) = 9;
  // Negative columns and rows index the grid too; a clear that started at 0, 0 would leave this
  // cell set.
  board::Playfield(-1, -1) = 1;
  board::ColourField(15, 25) = 1;
  board::NextPieceType = 4;
  game::GameOverFlag = true;
  board::option[board::kArmy] = board::kOff;
  platform::ErrorFlag = false;

  app::ResetGameState();

  EXPECT_EQ(board::BombActive, 0);
  EXPECT_EQ(board::BombCountdown, 0);
  // The fields were set to positive numbers, so one left as it was keeps the sum above zero.
  EXPECT_EQ(board::Helicopter.present + board::Helicopter.column + board::Helicopter.row +
                board::Helicopter.wreckCount + board::Helicopter.rotorPhase,
            0);
  EXPECT_EQ(board::Helicopter.timer, 0.0f);
  EXPECT_EQ(
      board::Soldier.column + board::Soldier.row + board::Soldier.pose + board::Soldier.stuckCount,
      0);
  EXPECT_EQ(board::Soldier.parachute, 1);  // kept between games
  EXPECT_EQ(board::AcidMeter.value + board::AcidMeter.fullRedraw, 0);
  EXPECT_EQ(board::ScoreBoard.points + board::ScoreBoard.lines + board::ScoreBoard.level +
                board::ScoreBoard.bodyCount,
            0);
  // Both bounds are inclusive, and the OR is zero only when both grids hold 0 in the cell.
  for (int c = board::Grid::kMinColumn; c <= board::Grid::kMaxColumn; ++c)
    for (int r = board::Grid::kMinRow; r <= board::Grid::kMaxRow; ++r)
      ASSERT_EQ(board::Playfield(c, r) | board::ColourField(c, r), 0) << c << "," << r;
  EXPECT_EQ(board::NextPieceType, 0);
  EXPECT_FALSE(game::GameOverFlag);
  EXPECT_EQ(board::option[board::kArmy], board::kOff);
  // The reset keeps options, so the test puts this one back for tests that run later in the
  // process.
  board::option[board::kArmy] = board::kOn;
}

TEST(ErrorPolicyDeathTest, AFailureBeforeTheHandlerEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::FakeBackend backend;
  EXPECT_EXIT(
      {
        platform::SetBackend(&backend);
        platform::SetFailureSink(platform::ErrorPolicy);
        platform::SetMode(platform::Mode::Mode640x480);
        platform::SetPaletteEntry(3, 64);
      },
      ::testing::ExitedWithCode(1), "vorkat: SetPaletteEntry failed");
}

TEST(ErrorPolicyTest, AfterTheHandlerAFailedStepIsSkippedAndFlagged) {
  testing_support::FakeBackend backend;
  platform::SetBackend(&backend);
  platform::SetFailureSink(platform::ErrorPolicy);
  platform::SetMode(platform::Mode::Mode640x480);
  platform::InstallErrorHandler();
  const auto before = platform::GetScreen().palette[3];
  // The same call ends the program in the test above; with the handler installed it returns false
  // instead.
  EXPECT_FALSE(platform::SetPaletteEntry(3, 64));
  EXPECT_TRUE(platform::ErrorFlag);
  EXPECT_EQ(platform::GetScreen().palette[3], before);
  // The test does not clear ErrorFlag first: a raised flag alone must not block later steps.
  EXPECT_TRUE(platform::SetPaletteEntry(3, 63));  // the next step runs
  EXPECT_EQ(platform::GetScreen().palette[3][0], 63);
}

}  // namespace
