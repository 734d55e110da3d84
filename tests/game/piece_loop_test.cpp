// The piece loop: the next piece's spawn test, the bomb countdown and a bomb's fall and blast.
#include <gtest/gtest.h>

#include "game/bombs.h"
#include "game/cell_renderer.h"
#include "game/game_loop.h"
#include "game_fixture.h"

namespace {

using game::CellLeft;
using game::CellTop;
using game_testing::g_game_overs;
using game_testing::GameFixture;

class PieceLoopTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    app::option[app::kArmy] = app::kOff;  // no soldier steps while the pieces fall
  }
  static int PreviewCentre(int column, int row) {
    return platform::GetPixel(CellLeft(column) + 7, CellTop(row) + 7);
  }
};

TEST_F(PieceLoopTest, TheNextPieceIsTestedFirstAndItsBlockedSpawnEndsTheGame) {
  game::Playfield(7, 4) = game::kStone;  // only a bar reaches it
  game::NextPieceType = 2;
  NextChoiceGives(7, 7);  // the new next piece is a bar
  EXPECT_FALSE(game::PlayPiece());
  EXPECT_EQ(g_game_overs, 1);
  EXPECT_EQ(game::PieceType, 2);
  EXPECT_EQ(game::NextPieceType, 7);
  EXPECT_EQ(PreviewCentre(-2, 1), 0) << "the preview is not drawn after a blocked spawn";
}

TEST_F(PieceLoopTest, ABombBecomesTheNextPieceWhenTheCountdownRunsOutAndThenExplodes) {
  game::BombCountdown = 2;
  game::NextPieceType = 7;
  ASSERT_TRUE(game::PlayPiece());  // the bar: countdown 2 -> 1
  EXPECT_EQ(game::BombCountdown, 1);
  EXPECT_NE(game::NextPieceType, game::kBombPiece);

  ASSERT_TRUE(game::PlayPiece());  // countdown 1 -> 0: the bomb waits as the next piece
  EXPECT_EQ(game::NextPieceType, game::kBombPiece);
  EXPECT_GE(game::BombCountdown, 8);
  EXPECT_LE(game::BombCountdown, 37);
  EXPECT_EQ(PreviewCentre(-2, 2), 4) << "one bomb cell in the preview";
  EXPECT_EQ(PreviewCentre(-1, 2), 9);
  EXPECT_EQ(game::BombActive, 0);

  const int16_t countdown = game::BombCountdown;
  ASSERT_TRUE(game::PlayPiece());  // the bomb falls, lands on the stack and blows its hole
  EXPECT_EQ(game::PieceType, game::kBombPiece);
  EXPECT_EQ(game::PieceColour, game::cell::kBomb);
  EXPECT_EQ(game::BombActive, 0);
  EXPECT_EQ(game::BombCountdown, countdown - 1);
  const int x = game::ActivePiece.x[1], y = game::ActivePiece.y[1];
  EXPECT_EQ(game::Playfield(x, y), 0) << "the bomb never stays in the well";
  EXPECT_EQ(game::Playfield(x, y + 1), 0) << "the stone it landed on is blown away";
  EXPECT_EQ(game::ColourField(x, y), 0);
}

TEST_F(PieceLoopTest, WithBombsOffTheCountdownStands) {
  app::option[app::kBombs] = app::kOff;
  game::BombCountdown = 1;
  game::NextPieceType = 2;
  ASSERT_TRUE(game::PlayPiece());
  EXPECT_EQ(game::BombCountdown, 1);
  EXPECT_NE(game::NextPieceType, game::kBombPiece);
  EXPECT_NE(game::PieceColour, game::cell::kBomb);
}

}  // namespace
