// The piece loop: the next piece's spawn test, the bomb countdown and a bomb's fall and blast.
#include <gtest/gtest.h>

#include "board/bombs.h"
#include "board/cell_renderer.h"
#include "game/game_loop.h"
#include "support/game_fixture.h"

namespace {

using board::CellLeft;
using board::CellTop;
using game_testing::g_game_overs;
using game_testing::GameFixture;

class PieceLoopTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    board::option[board::kArmy] = board::kOff;  // no soldier steps while the pieces fall
  }
  static int PreviewCentre(int column, int row) {
    return platform::GetPixel(CellLeft(column) + 7, CellTop(row) + 7);
  }
};

TEST_F(PieceLoopTest, TheNextPieceIsTestedFirstAndItsBlockedSpawnEndsTheGame) {
  board::Playfield(7, 4) = board::kStone;  // only a bar reaches it
  board::NextPieceType = 2;
  NextChoiceGives(7, 7);  // the new next piece is a bar
  EXPECT_FALSE(game::PlayPiece());
  EXPECT_EQ(g_game_overs, 1);
  EXPECT_EQ(board::PieceType, 2);
  EXPECT_EQ(board::NextPieceType, 7);
  EXPECT_EQ(PreviewCentre(-2, 1), 0) << "the preview is not drawn after a blocked spawn";
}

TEST_F(PieceLoopTest, ABombBecomesTheNextPieceWhenTheCountdownRunsOutAndThenExplodes) {
  board::BombCountdown = 2;
  board::NextPieceType = 7;
  ASSERT_TRUE(game::PlayPiece());  // the bar: countdown 2 -> 1
  EXPECT_EQ(board::BombCountdown, 1);
  EXPECT_NE(board::NextPieceType, board::kBombPiece);

  ASSERT_TRUE(game::PlayPiece());  // countdown 1 -> 0: the bomb waits as the next piece
  EXPECT_EQ(board::NextPieceType, board::kBombPiece);
  EXPECT_GE(board::BombCountdown, 8);
  EXPECT_LE(board::BombCountdown, 37);
  EXPECT_EQ(PreviewCentre(-2, 2), 4) << "one bomb cell in the preview";
  EXPECT_EQ(PreviewCentre(-1, 2), 9);
  EXPECT_EQ(board::BombActive, 0);

  const int16_t countdown = board::BombCountdown;
  ASSERT_TRUE(game::PlayPiece());  // the bomb falls, lands on the stack and blows its hole
  EXPECT_EQ(board::PieceType, board::kBombPiece);
  EXPECT_EQ(game::PieceColour, board::cell::kBomb);
  EXPECT_EQ(board::BombActive, 0);
  EXPECT_EQ(board::BombCountdown, countdown - 1);
  const int x = board::ActivePiece.x[1], y = board::ActivePiece.y[1];
  EXPECT_EQ(board::Playfield(x, y), 0) << "the bomb never stays in the well";
  EXPECT_EQ(board::Playfield(x, y + 1), 0) << "the stone it landed on is blown away";
  EXPECT_EQ(board::ColourField(x, y), 0);
}

TEST_F(PieceLoopTest, WithBombsOffTheCountdownStands) {
  board::option[board::kBombs] = board::kOff;
  board::BombCountdown = 1;
  board::NextPieceType = 2;
  ASSERT_TRUE(game::PlayPiece());
  EXPECT_EQ(board::BombCountdown, 1);
  EXPECT_NE(board::NextPieceType, board::kBombPiece);
  EXPECT_NE(game::PieceColour, board::cell::kBomb);
}

}  // namespace
