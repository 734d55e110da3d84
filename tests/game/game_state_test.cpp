// The game's fields in the bench's state answer.
#include "game/game_state.h"

#include <gtest/gtest.h>

#include "board/score_board.h"
#include "support/game_fixture.h"

namespace {

using game_testing::GameFixture;

class GameStateTest : public GameFixture {};

TEST_F(GameStateTest, ListsTheScoreThePiecesAndBothGridsRowByRow) {
  board::ScoreBoard = {40000, 12, 1, 0};  // points beyond 16 bits are shown in full
  board::Playfield(1, 23) = board::kStone;
  board::ColourField(1, 23) = 5;
  board::ColourField(12, 1) = 20;
  board::PieceType = 7;
  board::NextPieceType = 99;
  SetPiece({{7, 2}, {7, 1}, {7, 3}, {7, 4}});
  game::FallInterval = 0.325f;
  board::BombCountdown = 9;
  board::AcidMeter.value = 104;
  std::string out;
  platform::JsonWriter state(out);
  state.BeginObject();
  game::AppendGameState(state);
  state.EndObject();
  for (const char* part : {
           "{\"points\":40000,\"lines\":12,\"level\":1,\"bodyCount\":0,\"pieceType\":7,",
           "\"nextPieceType\":99,",
           "\"x\":[7,7,7,7],\"y\":[2,1,3,4],",
           "\"playfield\":[\"000000000000\",",
           "\"000000000000\",\"100000000000\"],",
           "\"colourField\":[[0,0,0,0,0,0,0,0,0,0,0,20],",
           "[5,0,0,0,0,0,0,0,0,0,0,0]],",
           "\"bomb\":{\"active\":0,\"countdown\":9},\"acid\":{\"value\":104},",
           "\"fallInterval\":0.325,\"gameOver\":0,",
           "\"soldier\":{\"column\":0,\"row\":0,",
           "\"helicopter\":{\"present\":0,",
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
}

}  // namespace
