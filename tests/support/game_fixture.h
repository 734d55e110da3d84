// A fresh well on the 640x480 screen with virtual time, for the game's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/hooks.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "game/game_loop.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/error_policy.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "support/fake_backend.h"

namespace game_testing {

inline int g_game_overs = 0;
inline void CountGameOver() {
  ++g_game_overs;
  game::GameOverFlag = true;
}

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetFailureSink(platform::ErrorPolicy);
    static bool images_loaded = false;
    if (!images_loaded) {
      data::RestoreData();  // another fixture may have read the list already
      data::LoadImageTables();
      images_loaded = true;
    }
    platform::SetMode(platform::Mode::Mode320x200);
    platform::SetMode(platform::Mode::Mode640x480);
    for (int i = board::kMusic; i <= board::kAcidRain; ++i) board::option[i] = board::kOn;
    board::option[board::kAcidRain] = board::kOff;  // no meter points unless a test wants them
    board::Playfield.Clear();
    board::ColourField.Clear();
    board::BuildWallsAndFloor();
    board::ActivePiece = {};
    board::BombActive = 0;
    board::BombCountdown = 20;
    game::GameOverFlag = false;
    game::FallInterval = 0.35f;
    game::LevelStep = 0.025f;
    game::DropBoost = 0.0f;
    game::PieceColour = 3;
    board::ScoreBoard = {};
    board::AcidMeter = {};
    board::Soldier = {};
    board::Helicopter = {};
    g_game_overs = 0;
    game::InstallGameHandlers();
    board::SetGameOverHandler(CountGameOver);
  }
  void TearDown() override { game::InstallGameHandlers(); }

  // Fills row `row` of columns 1..12 with stones of colour `colour`, leaving `gap` free (0: none).
  static void FillRow(int row, int gap = 0, int16_t colour = 5) {
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x) {
      if (x == gap) continue;
      board::Playfield(x, row) = board::kStone;
      board::ColourField(x, row) = colour;
    }
  }
  static void SetPiece(std::initializer_list<std::pair<int, int>> cells) {
    int i = 1;
    for (auto [x, y] : cells) {
      board::ActivePiece.x[i] = static_cast<int16_t>(x);
      board::ActivePiece.y[i] = static_cast<int16_t>(y);
      ++i;
    }
  }
  static std::string PieceText() {
    std::string out;
    for (int i = 1; i <= 4; ++i)
      out += "(" + std::to_string(board::ActivePiece.x[i]) + "," +
             std::to_string(board::ActivePiece.y[i]) + ")";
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
