// Start-up, the first-pass screens, the reset between games and the error policy.
#include "app/main_flow.h"

#include <gtest/gtest.h>

#include "app/error_policy.h"
#include "app/settings.h"
#include "extras/acid_meter.h"
#include "extras/army.h"
#include "game/bombs.h"
#include "game/game_loop.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "hud/score_panel.h"
#include "platform/display.h"
#include "platform/failure.h"
#include "platform/input.h"
#include "support/fake_backend.h"

namespace {

class MainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetFailureSink(app::ErrorPolicy);
    platform::ClearKeys();
  }
  void TearDown() override { platform::ClearKeys(); }
  testing_support::FakeBackend backend_;
};

TEST_F(MainFlowTest, StartUpSetsOptionsAndSeedsAfterTheLoaders) {
  app::option[app::kBombs] = app::kOff;
  platform::SetRandomState(327680);
  app::StartUp();
  for (int i = app::kMusic; i <= app::kAcidRain; ++i) EXPECT_EQ(app::option[i], app::kOn);
  // The low byte is what the loaders' draws left; bits 8..23 come from the clock's pattern.
  uint32_t after_loaders = platform::RandomState() & 0xFF;
  platform::SetRandomState(327680);
  app::StartUp();
  EXPECT_EQ(platform::RandomState() & 0xFF, after_loaders);
  EXPECT_NE(platform::RandomState(), 327680u);
}

TEST_F(MainFlowTest, ResetClearsTheGameButKeepsOptionsAndParachute) {
  game::BombActive = 1;
  game::BombCountdown = 9;
  extras::Helicopter = {1, 5, 7, 3, 2, 1.5f};
  extras::Soldier = {4, 8, 2, 1, 11, 2.0f};
  extras::AcidMeter = {64, 1};
  hud::ScoreBoard = {150, 12, 1, 3};
  game::Playfield(0, 24) = 1;
  game::ColourField(12, 23) = 9;
  game::Playfield(-1, -1) = 1;
  game::ColourField(15, 25) = 1;
  game::NextPieceType = 4;
  game::GameOverFlag = 1.0f;
  app::option[app::kArmy] = app::kOff;
  app::ErrorFlag = 0.0f;

  app::ResetGameState();

  EXPECT_EQ(game::BombActive, 0);
  EXPECT_EQ(game::BombCountdown, 0);
  EXPECT_EQ(extras::Helicopter.present + extras::Helicopter.column + extras::Helicopter.row +
                extras::Helicopter.wreckCount + extras::Helicopter.rotorPhase,
            0);
  EXPECT_EQ(extras::Helicopter.timer, 0.0f);
  EXPECT_EQ(extras::Soldier.column + extras::Soldier.row + extras::Soldier.pose +
                extras::Soldier.stuckCount,
            0);
  EXPECT_EQ(extras::Soldier.parachute, 1);  // kept between games
  EXPECT_EQ(extras::AcidMeter.value + extras::AcidMeter.fullRedraw, 0);
  EXPECT_EQ(hud::ScoreBoard.points + hud::ScoreBoard.lines + hud::ScoreBoard.level +
                hud::ScoreBoard.bodyCount,
            0);
  for (int c = game::Grid::kMinColumn; c <= game::Grid::kMaxColumn; ++c)
    for (int r = game::Grid::kMinRow; r <= game::Grid::kMaxRow; ++r)
      ASSERT_EQ(game::Playfield(c, r) | game::ColourField(c, r), 0) << c << "," << r;
  EXPECT_EQ(game::NextPieceType, 0);
  EXPECT_EQ(game::GameOverFlag, 0.0f);
  EXPECT_EQ(app::option[app::kArmy], app::kOff);
  app::option[app::kArmy] = app::kOn;
}

TEST(ErrorPolicyDeathTest, AFailureBeforeTheHandlerEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::FakeBackend backend;
  EXPECT_EXIT(
      {
        platform::SetBackend(&backend);
        platform::SetFailureSink(app::ErrorPolicy);
        platform::SetMode(platform::Mode::Mode640x480);
        platform::SetPaletteEntry(3, 64);
      },
      ::testing::ExitedWithCode(1), "vorkat: SetPaletteEntry failed");
}

TEST(ErrorPolicyTest, AfterTheHandlerAFailedStepIsSkippedAndFlagged) {
  testing_support::FakeBackend backend;
  platform::SetBackend(&backend);
  platform::SetFailureSink(app::ErrorPolicy);
  platform::SetMode(platform::Mode::Mode640x480);
  app::InstallErrorHandler();
  const auto before = platform::GetScreen().palette[3];
  EXPECT_FALSE(platform::SetPaletteEntry(3, 64));
  EXPECT_EQ(app::ErrorFlag, 1.0f);
  EXPECT_EQ(platform::GetScreen().palette[3], before);
  EXPECT_TRUE(platform::SetPaletteEntry(3, 63));  // the next step runs
  EXPECT_EQ(platform::GetScreen().palette[3][0], 63);
}

}  // namespace
