// A well with the army scene switched on, for the soldier's and the helicopter's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "board/army.h"
#include "board/cell_renderer.h"
#include "board/playfield.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "extras/army_scene.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "support/game_fixture.h"

namespace army_testing {

constexpr float kNever = 1.0e9f;  // a step timer that never comes due

class ArmyTest : public game_testing::GameFixture {
 protected:
  void SetUp() override {
    // The game fixture loads the cell images once per program, from wherever the data list is
    // being read; another fixture of this program may have read it further already.
    data::RestoreData();
    GameFixture::SetUp();
    board::option[board::kArmy] = board::kOn;
    game::PieceColour = 3;
  }

  // floor(Random() * n), the form of every random choice of the army scene.
  static int Draw(int n) { return platform::Floor(static_cast<double>(platform::Random()) * n); }

  // Sets the random state so that the draws made by `wanted` (a predicate calling Draw) come out
  // as it asks.
  template <class Wanted>
  static void RandomsGiving(Wanted wanted) {
    for (uint32_t state = 0; state < 2'000'000; ++state) {
      platform::SetRandomState(state);
      if (wanted()) {
        platform::SetRandomState(state);
        return;
      }
    }
    ADD_FAILURE() << "no random state gives the wanted draws";
  }

  // One soldier step whose random step is `step` (-1, 0 or +1).
  static void SoldierStepBy(int step) {
    RandomsGiving([step] { return Draw(3) - 1 == step; });
    extras::SoldierStep();
  }

  static void Stone(int column, int row, int16_t colour = 5) {
    board::Playfield(column, row) = board::kStone;
    board::ColourField(column, row) = colour;
    board::DrawCell(column, row, colour);
  }
  static void PlaceSoldier(int column, int row, int16_t pose = 1) {
    board::Soldier = {static_cast<int16_t>(column), static_cast<int16_t>(row), pose, 0, 0, 0.0f};
  }
  static void PlaceHelicopter(int column, int row) {
    board::Helicopter.present = 1;
    board::Helicopter.column = static_cast<int16_t>(column);
    board::Helicopter.row = static_cast<int16_t>(row);
    board::Helicopter.timer = 0.0f;
    extras::DrawHelicopter(1);
  }

  // Every pixel of `image` above 0 is on the screen in cell (column, row).
  static bool ShowsImage(const data::CellImage& image, int column, int row) {
    const int left = board::CellLeft(column), top = board::CellTop(row);
    for (int i = 1; i <= data::kCellImageSize; ++i)
      for (int j = 1; j <= data::kCellImageSize; ++j)
        if (image(j, i) > 0 && Pixel(left + j - 1, top + i - 1) != image(j, i)) return false;
    return true;
  }
  static bool ShowsSoldier(int pose, int column, int row) {
    return ShowsImage(data::SoldierImage.Pose(pose), column, row);
  }
  // The bevelled block of colour c (c <= 6) fills the cell: border c, centre c + 8.
  static bool ShowsBlock(int c, int column, int row) {
    const int left = board::CellLeft(column), top = board::CellTop(row);
    for (int y = top; y <= top + 13; ++y)
      for (int x = left; x <= left + 13; ++x)
        if (Pixel(x, y) != c && Pixel(x, y) != c + 8) return false;
    return Pixel(left, top + 7) == c && Pixel(left + 7, top + 7) == c + 8;
  }
  static bool IsBlack(int column, int row) {
    const int left = board::CellLeft(column), top = board::CellTop(row);
    for (int y = top; y <= top + 13; ++y)
      for (int x = left; x <= left + 13; ++x)
        if (Pixel(x, y) != 0) return false;
    return true;
  }
};

}  // namespace army_testing
