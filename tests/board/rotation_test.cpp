// The rotation rules: the turns, their cycles, exactly which cells block them, and the walls.
#include "board/rotation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/game_fixture.h"

namespace {

using game_testing::g_game_overs;
using game_testing::GameFixture;
using Cells = std::set<std::pair<int, int>>;

class RotationTest : public GameFixture {
 protected:
  // Spawns `type` and lowers it by `rows`, keeping its numbering.
  static void SpawnLowered(int16_t type, int rows) {
    board::SpawnPiece(type);
    for (int i = 1; i <= 4; ++i)
      board::ActivePiece.y[i] = static_cast<int16_t>(board::ActivePiece.y[i] + rows);
  }
  // Cells 2..4 relative to the pivot.
  static Cells Arms() {
    Cells out;
    for (int i = 2; i <= 4; ++i)
      out.insert({board::ActivePiece.x[i] - board::ActivePiece.x[1],
                  board::ActivePiece.y[i] - board::ActivePiece.y[1]});
    return out;
  }
  static Cells Occupied() {
    Cells out;
    for (int i = 1; i <= 4; ++i) out.insert({board::ActivePiece.x[i], board::ActivePiece.y[i]});
    return out;
  }
};

struct Cycle {
  int16_t type;
  int turns;  // turns that bring the spawn numbering back
  // Cells 1..4 after each turn but the last, which restores the spawn cells. The numbering
  // matters: the next turn recognises the orientation by it.
  std::vector<std::string> afterTurns;
};

// Pivots after lowering by eight rows: (7, 10) for 1, 6 and 7; (7, 9) for 3; (6, 9) for 4;
// (6, 10) for 5.
const Cycle kCycles[] = {
    {1, 4, {"(7,10)(8,10)(7,9)(7,11)", "(7,10)(7,11)(8,10)(6,10)", "(7,10)(6,10)(7,11)(7,9)"}},
    {3, 2, {"(7,9)(8,9)(7,8)(8,10)"}},
    {4, 2, {"(6,9)(7,9)(7,8)(6,10)"}},
    {5, 4, {"(6,10)(7,10)(7,11)(5,10)", "(6,10)(6,11)(5,11)(6,9)", "(6,10)(5,10)(5,9)(7,10)"}},
    {6, 4, {"(7,10)(8,10)(8,9)(6,10)", "(7,10)(7,11)(8,11)(7,9)", "(7,10)(6,10)(6,11)(8,10)"}},
    {7, 2, {"(7,10)(6,10)(8,10)(9,10)"}},
};

TEST_F(RotationTest, EachShapeTurnsThroughItsOrientationsBackToTheSpawnNumbering) {
  for (const Cycle& cycle : kCycles) {
    SCOPED_TRACE(cycle.type);
    SpawnLowered(cycle.type, 8);
    const std::string spawn = PieceText();
    for (int k = 1; k < cycle.turns; ++k) {
      board::RotatePiece(cycle.type);
      EXPECT_EQ(PieceText(), cycle.afterTurns[static_cast<size_t>(k - 1)]) << "turn " << k;
    }
    board::RotatePiece(cycle.type);
    EXPECT_EQ(PieceText(), spawn);
  }
}

TEST_F(RotationTest, TheTAndTheLShapesTurnAQuarterClockwiseAboutThePivot) {
  for (int16_t type : {int16_t{1}, int16_t{5}, int16_t{6}}) {
    SCOPED_TRACE(type);
    SpawnLowered(type, 8);
    for (int k = 0; k < 4; ++k) {
      Cells expected;
      for (auto [dx, dy] : Arms()) expected.insert({-dy, dx});  // clockwise with rows downwards
      const int px = board::ActivePiece.x[1], py = board::ActivePiece.y[1];
      board::RotatePiece(type);
      EXPECT_EQ(Arms(), expected);
      EXPECT_EQ(board::ActivePiece.x[1], px);
      EXPECT_EQ(board::ActivePiece.y[1], py);
    }
  }
}

// For every orientation of every shape: a stone on any cell the turn moves into blocks it and
// changes nothing; stones on all other cells around the piece do not.
TEST_F(RotationTest, ExactlyTheCellsEnteredBlockATurn) {
  for (const Cycle& cycle : kCycles) {
    SpawnLowered(cycle.type, 8);
    for (int k = 0; k < cycle.turns; ++k) {
      SCOPED_TRACE(testing::Message() << "type " << cycle.type << " orientation " << k);
      const board::ActivePieceRecord before = board::ActivePiece;
      const Cells old_cells = Occupied();
      board::RotatePiece(cycle.type);
      const board::ActivePieceRecord after = board::ActivePiece;
      const Cells new_cells = Occupied();
      std::vector<std::pair<int, int>> entered;
      for (auto cell : new_cells)
        if (!old_cells.count(cell)) entered.push_back(cell);
      ASSERT_FALSE(entered.empty());

      board::ActivePiece = before;
      const std::string before_text = PieceText();
      for (auto [x, y] : entered) {
        board::Playfield(x, y) = board::kStone;
        board::ActivePiece = before;
        board::RotatePiece(cycle.type);
        EXPECT_EQ(PieceText(), before_text) << "blocked by " << x << "," << y;
        board::RotatePiece(cycle.type);  // the same rule is tried again, still blocked
        EXPECT_EQ(PieceText(), before_text);
        board::Playfield(x, y) = 0;
      }

      const int px = before.x[1], py = before.y[1];
      for (int y = py - 2; y <= py + 3; ++y)
        for (int x = px - 2; x <= px + 3; ++x)
          if (!old_cells.count({x, y}) && !new_cells.count({x, y}))
            board::Playfield(x, y) = board::kStone;
      board::ActivePiece = before;
      board::RotatePiece(cycle.type);
      EXPECT_EQ(Occupied(), new_cells);
      for (int y = py - 2; y <= py + 3; ++y)
        for (int x = px - 2; x <= px + 3; ++x) board::Playfield(x, y) = 0;
      board::ActivePiece = after;
    }
  }
}

TEST_F(RotationTest, TheUprightBarCannotTurnFlatAtTheWalls) {
  const struct {
    int column;
    bool turns;
  } cases[] = {{1, false}, {2, true}, {10, true}, {11, false}, {12, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.column);
    SpawnLowered(7, 8);
    for (int i = 1; i <= 4; ++i) board::ActivePiece.x[i] = static_cast<int16_t>(c.column);
    const std::string before = PieceText();
    board::RotatePiece(7);
    EXPECT_EQ(PieceText() != before, c.turns);
  }
}

TEST_F(RotationTest, TheFlatBarCannotTurnUprightOnTheFloor) {
  for (int row : {21, 22, 23}) {
    SCOPED_TRACE(row);
    SetPiece({{6, row}, {5, row}, {7, row}, {8, row}});
    const std::string before = PieceText();
    board::RotatePiece(7);
    EXPECT_EQ(PieceText() != before, row == 21);
  }
}

TEST_F(RotationTest, TurnsAtTheTopOfTheWell) {
  // The T at spawn tests only (7, 3).
  board::Playfield(6, 1) = board::Playfield(8, 1) = board::kStone;
  board::SpawnPiece(1);
  board::RotatePiece(1);
  EXPECT_EQ(PieceText(), "(7,2)(8,2)(7,1)(7,3)");

  // The flat S turns into row 0; turning back tests (7, 2) and (6, 2).
  board::Playfield.Clear();
  board::BuildWallsAndFloor();
  board::SpawnPiece(3);
  board::RotatePiece(3);
  EXPECT_EQ(PieceText(), "(7,1)(8,1)(7,0)(8,2)");
  for (auto [x, y] : {std::pair{6, 2}, std::pair{7, 2}}) {
    board::Playfield(x, y) = board::kStone;
    board::RotatePiece(3);
    EXPECT_EQ(PieceText(), "(7,1)(8,1)(7,0)(8,2)");
    board::Playfield(x, y) = 0;
  }
  board::RotatePiece(3);
  EXPECT_EQ(PieceText(), "(7,1)(8,1)(6,2)(7,2)");

  // Shape 6 at spawn does not turn under a stone at the pivot's upper right.
  board::Playfield(8, 1) = board::kStone;
  board::SpawnPiece(6);
  board::RotatePiece(6);
  EXPECT_EQ(PieceText(), "(7,2)(7,1)(6,1)(7,3)");
}

TEST_F(RotationTest, TheSquareAndTheBombNeverTurn) {
  for (int16_t type : {int16_t{2}, int16_t{99}}) {
    board::SpawnPiece(type);
    const std::string before = PieceText();
    board::RotatePiece(type);
    EXPECT_EQ(PieceText(), before);
  }
}

}  // namespace
