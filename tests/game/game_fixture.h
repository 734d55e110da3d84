// A fresh well on the 640x480 screen with virtual time, for the game's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/error_policy.h"
#include "app/settings.h"
#include "data/builtin_data.h"
#include "data/images.h"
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

namespace game_testing {

inline int g_game_overs = 0;
inline void CountGameOver() {
  ++g_game_overs;
  game::GameOverFlag = 1.0f;
}

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetFailureSink(app::ErrorPolicy);
    platform::SetSafePointHandler(nullptr);
    platform::ClearKeys();
    static bool images_loaded = false;
    if (!images_loaded) {
      data::RestoreData();  // another fixture may have read the list already
      data::LoadImageTables();
      images_loaded = true;
    }
    platform::SetMode(platform::Mode::Mode320x200);
    platform::SetMode(platform::Mode::Mode640x480);
    for (int i = app::kMusic; i <= app::kAcidRain; ++i) app::option[i] = app::kOn;
    app::option[app::kAcidRain] = app::kOff;  // no meter points unless a test wants them
    game::Playfield.Clear();
    game::ColourField.Clear();
    game::BuildWallsAndFloor();
    game::ActivePiece = {};
    game::BombActive = 0;
    game::BombCountdown = 20;
    game::GameOverFlag = 0.0f;
    game::FallInterval = 0.35f;
    game::LevelStep = 0.025f;
    game::DropBoost = 0.0f;
    game::PieceColour = 3;
    hud::ScoreBoard = {};
    extras::AcidMeter = {};
    extras::Soldier = {};
    extras::Helicopter = {};
    g_game_overs = 0;
    game::SetGameOverHandler(CountGameOver);
  }
  void TearDown() override {
    game::SetGameOverHandler(nullptr);
    platform::ClearKeys();
  }

  // Fills row `row` of columns 1..12 with stones of colour `colour`, leaving `gap` free (0: none).
  static void FillRow(int row, int gap = 0, int16_t colour = 5) {
    for (int x = game::kFirstColumn; x <= game::kLastColumn; ++x) {
      if (x == gap) continue;
      game::Playfield(x, row) = game::kStone;
      game::ColourField(x, row) = colour;
    }
  }
  static void SetPiece(std::initializer_list<std::pair<int, int>> cells) {
    int i = 1;
    for (auto [x, y] : cells) {
      game::ActivePiece.x[i] = static_cast<int16_t>(x);
      game::ActivePiece.y[i] = static_cast<int16_t>(y);
      ++i;
    }
  }
  static std::string PieceText() {
    std::string out;
    for (int i = 1; i <= 4; ++i)
      out += "(" + std::to_string(game::ActivePiece.x[i]) + "," +
             std::to_string(game::ActivePiece.y[i]) + ")";
    return out;
  }
  // Sets the random state so that the next choice floor(Random() * n) + 1 gives `value`.
  static void NextChoiceGives(int n, int value) {
    for (uint32_t state = 0;; ++state) {
      platform::SetRandomState(state);
      if (platform::Floor(static_cast<double>(platform::Random()) * n) + 1 == value) {
        platform::SetRandomState(state);
        return;
      }
    }
  }
  static int Pixel(int x, int y) { return platform::GetPixel(x, y); }
  // Seconds of virtual time.
  double Now() const { return static_cast<double>(backend_.now_ns_) / 1e9; }

  testing_support::FakeBackend backend_;
};

}  // namespace game_testing
