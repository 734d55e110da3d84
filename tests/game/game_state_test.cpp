// The game's fields in the bench's state answer.
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <string>

#include "board/playfield.h"
#include "board/score_board.h"
#include "support/game_fixture.h"

namespace {

using game_testing::GameFixture;

class GameStateTest : public GameFixture {
 protected:
  static std::string GameState() {
    std::string out;
    platform::JsonWriter state(out);
    state.BeginObject();
    game::AppendGameState(state);
    state.EndObject();
    return out;
  }
};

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
  const std::string out = GameState();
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

// The rows of both grids are kept between answers and written again where they changed: every
// answer still shows the grids as they are.
TEST_F(GameStateTest, EveryAnswerShowsTheGridsAsTheyAreNow) {
  // The state as nlohmann writes it from scratch: the grids' members.
  const auto expected = [] {
    platform::Json playfield = platform::Json::array();
    platform::Json colours = platform::Json::array();
    for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
      std::string row;
      platform::Json codes = platform::Json::array();
      for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x) {
        row += board::Playfield(x, y) == board::kStone ? '1' : '0';
        codes.push_back(board::ColourField(x, y));
      }
      playfield.push_back(row);
      colours.push_back(codes);
    }
    return "\"playfield\":" + platform::JsonLine(playfield) +
           ",\"colourField\":" + platform::JsonLine(colours) + ",";
  };
  struct Step {
    int column, row;
    int16_t stone, colour;
  };
  const Step steps[] = {
      {1, 1, 0, 0},     // nothing changed yet
      {5, 23, 1, 12},   // a landed cell
      {5, 23, 1, 12},   // the same again
      {6, 10, 0, 20},   // a colour only (the falling piece)
      {6, 10, 0, 0},    // and back
      {12, 1, 1, 255},  // a corner, a code of three digits
      {5, 23, 0, 0},    // a row cleared
      {1, 23, 1, -1},   // a negative code
  };
  for (const Step& step : steps) {
    board::Playfield(step.column, step.row) = step.stone;
    board::ColourField(step.column, step.row) = step.colour;
    const std::string out = GameState();
    EXPECT_NE(out.find(expected()), std::string::npos) << step.column << "," << step.row;
  }
}

}  // namespace
