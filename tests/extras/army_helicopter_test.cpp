// The helicopter: its picture and rotor, arrival, hunt and blocking, the pickup with its cost,
// the hit and the wreck's 199 passes, and the next helicopter at an edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army_fixture.h"
#include "board/pieces.h"
#include "board/score_board.h"
#include "game/game_loop.h"
#include "hud/score_panel.h"

namespace {

using army_testing::ArmyTest;
using army_testing::kNever;

// The length is given because the first character is a NUL, which would otherwise end the string
// at once.
const std::string kLeft("\0K", 2);
const std::string kRight("\0M", 2);

class HelicopterTest : public ArmyTest {
 protected:
  // The next MoveHelicopter steers on both axes (both draws 2 or more).
  static void NextMoveSteers() {
    // Each draw is 0 to 8 before the 1 is taken off, so 3 to 8 steer. Call this right before
    // MoveHelicopter, since any draw in between would use up the chosen numbers.
    RandomsGiving([] { return Draw(9) - 1 >= 2 && Draw(9) - 1 >= 2; });
  }
  // Compares the pixels above 0 only; where the picture has 0, whatever lies beneath may show.
  static bool ShowsHelicopterPicture(int column, int row) {
    const int x0 = board::CellLeft(column), y0 = board::CellTop(row);
    for (int r = data::kHelicopterFirstRow; r <= data::kHelicopterLastRow; ++r)
      for (int c = 1; c <= data::kHelicopterWidth; ++c) {
        const int v = data::HelicopterImage(c, r);
        if (v > 0 && Pixel(x0 + c - 1, y0 + r - 1) != v) return false;
      }
    return true;
  }
};

// PlaceHelicopter makes the first drawing and each round ends with another, so the two rounds see
// the two rotor phases in turn. Afterwards the same picture is erased twice, once over a filled
// cell and once over empty ones.
TEST_F(HelicopterTest, IsDrawnPixelByPixelWithARotorThatSwapsItsColours) {
  board::DrawCell(4, 6, 2);  // shows through the picture's zero pixels
  PlaceHelicopter(4, 6);
  const int x0 = board::CellLeft(4), y0 = board::CellTop(6);
  EXPECT_TRUE(ShowsHelicopterPicture(4, 6));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The rotor is one line of 12 and 13 pixels in the top row of the two cells. The halves show
    // colours 7 and 8 and change places with each drawing.
    const int first = round == 0 ? 7 : 8, second = round == 0 ? 8 : 7;
    for (int x = x0 + 3; x <= x0 + 14; ++x) ASSERT_EQ(Pixel(x, y0), first) << x;
    for (int x = x0 + 15; x <= x0 + 27; ++x) ASSERT_EQ(Pixel(x, y0), second) << x;
    EXPECT_EQ(Pixel(x0 + 2, y0), 2) << "the block under the rotor's left end";
    EXPECT_EQ(board::Helicopter.rotorPhase, round == 0 ? 1 : 0);
    extras::DrawHelicopter(1);
  }
  EXPECT_EQ(board::ScoreBoard.bodyCount, 0);
  EXPECT_EQ(board::Helicopter.present, 1) << "drawing it triggers no hook";

  // Erasing redraws both cells from the colour grid. A code other than 0 drawn into the
  // helicopter's cell counts as a hit, even when the helicopter itself caused the drawing.
  board::ColourField(4, 6) = 10;
  extras::DrawHelicopter(0);
  EXPECT_EQ(board::Helicopter.present, 0) << "a stone restored into it hits it";
  board::DrawCell(4, 6, board::cell::kEmpty);
  board::DrawCell(5, 6, board::cell::kEmpty);
  // Put back by hand after the hit, this time over empty cells, so that the erasing can be looked
  // at alone.
  board::Helicopter.present = 1;
  board::ColourField(4, 6) = 0;
  extras::DrawHelicopter(1);
  extras::DrawHelicopter(0);
  EXPECT_TRUE(IsBlack(4, 6));
  EXPECT_TRUE(IsBlack(5, 6)) << "the rotor goes with the cells";
}

// Only the draw 5 out of 0 to 39 brings one, so 4 and 6 test both neighbours. The last case has
// the right draw, but a burning wreck keeps the next helicopter away.
TEST_F(HelicopterTest, ArrivesInRowOneWithAChanceOfOneInForty) {
  const struct {
    int draw;
    int16_t wreckCount;
    bool arrives;
  } cases[] = {{5, 0, true}, {4, 0, false}, {6, 0, false}, {5, 17, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "draw " << c.draw << " wreck " << c.wreckCount);
    SetUp();
    board::Helicopter.column = 6;
    board::Helicopter.wreckCount = c.wreckCount;
    RandomsGiving([&] { return Draw(40) == c.draw; });
    extras::HelicopterStep();
    EXPECT_EQ(board::Helicopter.present, c.arrives ? 1 : 0);
    // The timer is stamped by a check that brings nothing too; otherwise the next pass would check
    // again at once.
    EXPECT_EQ(board::Helicopter.timer, platform::Clock());
    EXPECT_EQ(ShowsHelicopterPicture(6, 1), c.arrives);
    if (c.arrives) {
      EXPECT_EQ(board::Helicopter.row, 1);
      // An arrival takes the column already stored and does not choose one.
      EXPECT_EQ(board::Helicopter.column, 6);
    }
  }
}

// The helicopter covers columns 4 and 5 of row 8. An upright bar in rows 7 to 10 is pushed into
// one of them, and the other cell then shows the explosion without the piece over it.
TEST_F(HelicopterTest, APieceMovedIntoEitherCellDestroysItAndTheWreckBurns199Passes) {
  for (const int entered : {4, 5}) {
    SCOPED_TRACE("piece enters column " + std::to_string(entered));
    SetUp();
    // ArmyTick also runs the soldier. Without this his steps would use random numbers and draw
    // into the well.
    board::Soldier.timer = kNever;
    PlaceHelicopter(4, 8);
    board::PieceType = 7;
    const int from = entered == 4 ? 3 : 6;  // from the left into 4, from the right into 5
    SetPiece({{from, 8}, {from, 7}, {from, 9}, {from, 10}});
    board::DrawPiece(game::PieceColour);
    // Drawn in the column beside it, the bar does no harm.
    ASSERT_EQ(board::Helicopter.present, 1);
    // Erase, move and draw again: the hit comes from the piece's cells being drawn, not from a
    // comparison of positions in the test.
    board::DrawPiece(board::cell::kEmpty);
    game::HandleKey(entered == 4 ? kRight : kLeft);
    board::DrawPiece(game::PieceColour);
    EXPECT_EQ(board::Helicopter.present, 0);
    EXPECT_EQ(board::Helicopter.wreckCount, 1);
    const int other = entered == 4 ? 5 : 4;
    EXPECT_TRUE(ShowsImage(data::ExplosionImage, other, 8));
    EXPECT_TRUE(ShowsBlock(3, entered, 8)) << "the piece is drawn over the cell it entered";
    EXPECT_EQ(board::ScoreBoard.points, 0);
    EXPECT_EQ(board::ScoreBoard.bodyCount, 0);

    // An arrival is drawn on every pass; none comes while the wreck burns.
    for (int pass = 1; pass <= 199; ++pass) {
      // Makes the arrival check due and its draw favourable in each pass, so only the wreck can be
      // what holds the next helicopter back.
      board::Helicopter.timer = 0.0f;
      RandomsGiving([] { return Draw(40) == 5; });
      extras::ArmyTick();
      ASSERT_EQ(board::Helicopter.present, 0) << "pass " << pass;
      // The hit leaves the count at 1 and each pass adds one: 199 after pass 198. Pass 199 ends
      // the fire and sets it to 0.
      if (pass < 199) {
        ASSERT_EQ(board::Helicopter.wreckCount, pass + 1);
        // From the first pass on the fire covers the piece's cell as well, which right after the
        // hit still showed the block.
        ASSERT_TRUE(ShowsImage(data::ExplosionImage, entered, 8));
      }
    }
    EXPECT_EQ(board::Helicopter.wreckCount, 0);
    EXPECT_TRUE(ShowsBlock(3, entered, 8)) << "the burnt-out cells are restored";
    EXPECT_TRUE(IsBlack(other, 8));
    const int column = board::Helicopter.column;
    // Column 11 is the last one possible, because the right half then lies in column 12.
    EXPECT_TRUE(column == 1 || column == 11) << column;
    // With the count at 0 the same favourable draw works in the very next tick.
    board::Helicopter.timer = 0.0f;
    RandomsGiving([] { return Draw(40) == 5; });
    extras::ArmyTick();
    EXPECT_EQ(board::Helicopter.present, 1);
    EXPECT_EQ(board::Helicopter.column, column);
    EXPECT_TRUE(ShowsHelicopterPicture(column, 1));
  }
}

TEST_F(HelicopterTest, AfterAWreckTheNextOneComesAtTheLeftOrRightEdge) {
  for (int draw = 1; draw <= 11; ++draw) {
    SCOPED_TRACE(draw);
    // Column 6, row 9 and a count of 199, so this one WreckStep is the last of the fire.
    board::Helicopter = {0, 6, 9, 199, 0, 0.0f};
    NextChoiceGives(11, draw);
    extras::WreckStep();
    EXPECT_EQ(board::Helicopter.wreckCount, 0);
    // The draws 6 to 11 send it to the left edge and 1 to 5 to the right one, so the left is
    // slightly more likely.
    EXPECT_EQ(board::Helicopter.column, draw >= 6 ? 1 : 11);
  }
}

// Its explosion is drawn onto his new cell too, so he dies in it (and counts as a kill); his
// picture stays in the fire until the wreck burns out.
TEST_F(HelicopterTest, TheSoldierWalkingOrFallingIntoItDestroysItAndDiesInTheExplosion) {
  const struct {
    const char* name;
    int helicopter;  // its column in row 22
    int column, row, step;
  } cases[] = {
      {"walks into its left cell", 6, 5, 22, 1},
      {"walks into its right cell", 5, 7, 22, -1},
      {"falls into its right cell", 5, 6, 21, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A floor in row 23 keeps the walkers in row 22 and stops the falling one there.
    for (int x = 4; x <= 8; ++x) Stone(x, 23);
    PlaceSoldier(c.column, c.row);
    PlaceHelicopter(c.helicopter, 22);
    // In all three cases he ends in column 6, which is the left cell of a helicopter in column 6
    // and the right cell of one in column 5.
    const int entered = c.column + c.step;
    SoldierStepBy(c.step);
    EXPECT_EQ(board::Helicopter.present, 0);
    EXPECT_EQ(board::Helicopter.wreckCount, 1);
    EXPECT_EQ(board::ScoreBoard.bodyCount, 1);
    EXPECT_EQ(board::Soldier.row, 1);
    // The next soldier comes in five columns to the left from column 6 on, else five to the right,
    // so he stays within columns 1 to 12.
    EXPECT_EQ(board::Soldier.column, entered >= 6 ? entered - 5 : entered + 5);
    EXPECT_TRUE(ShowsSoldier(board::Soldier.pose, entered, 22));
    EXPECT_TRUE(
        ShowsImage(data::ExplosionImage, entered == c.helicopter ? entered + 1 : c.helicopter, 22));
  }
}

// The helicopter covers (5, 10) and (6, 10) and wants to go right and down. Each axis is blocked
// by itself. Something in (7, 10) stops the sideways move only, which leaves (5, 11); a block
// below stops the descent only, which leaves (6, 10).
TEST_F(HelicopterTest, SteersForTheCellAboveTheSoldierAndIsBlockedByStonesAndThePiece) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> stones;
    std::vector<std::pair<int, int>> piece;
    int wantColumn, wantRow;
  } cases[] = {
      {"free way: diagonally", {}, {}, 6, 11},
      {"a stone beside it", {{7, 10}}, {}, 5, 11},
      {"the piece beside it", {}, {{7, 10}, {7, 10}, {7, 10}, {7, 10}}, 5, 11},
      {"a stone below its new place", {{6, 11}}, {}, 6, 10},
      {"the piece below its old place", {}, {{5, 11}, {5, 11}, {5, 11}, {5, 11}}, 6, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (auto [x, y] : c.stones) Stone(x, y);
    // Four equal cells make a piece that fills a single cell. The one at (5, 11) lies under the
    // old columns 5 and 6 but not under the new ones, 6 and 7, and still stops the descent.
    if (!c.piece.empty()) SetPiece({c.piece[0], c.piece[1], c.piece[2], c.piece[3]});
    PlaceSoldier(9, 20);
    PlaceHelicopter(5, 10);
    NextMoveSteers();
    extras::MoveHelicopter();
    EXPECT_EQ(board::Helicopter.column, c.wantColumn);
    EXPECT_EQ(board::Helicopter.row, c.wantRow);
    EXPECT_EQ(board::Helicopter.timer, platform::Clock());
    EXPECT_TRUE(ShowsHelicopterPicture(c.wantColumn, c.wantRow));
    EXPECT_EQ(board::Helicopter.present, 1);
  }
}

// The pickup takes 98 points off, 150 - 98 = 52, and stops at 0 when there are fewer. It is not a
// kill, so the body count stays at 3.
TEST_F(HelicopterTest, PicksTheSoldierUpInTheStepItArrivesAboveHim) {
  const struct { int32_t points, left; } cases[] = {{30, 0}, {150, 52}, {1000, 902}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    SetUp();
    board::ScoreBoard.points = c.points;
    board::ScoreBoard.bodyCount = 3;
    board::PieceType = 7;
    SetPiece({{10, 5}, {10, 4}, {10, 6}, {10, 7}});
    board::DrawPiece(game::PieceColour);
    PlaceSoldier(6, 23);
    board::DrawCell(6, 23, board::cell::kSoldier);
    // One row down puts its right cell, column 6, straight above him in row 23, so this single
    // move must also run the whole pickup.
    PlaceHelicopter(5, 21);
    NextMoveSteers();
    const double t0 = Now();
    extras::MoveHelicopter();
    // 2 s on the ladder, 1 s with the ladder empty, 22 rows of 0.2 s out of the well.
    EXPECT_GE(Now() - t0, 3.0 + 22 * 0.2);
    // The waits add up to 7.4 s; the upper bound leaves 25 clock ticks of room.
    EXPECT_LT(Now() - t0, 3.0 + 22 * 0.2 + 25 * platform::kTickSeconds);
    EXPECT_EQ(board::Helicopter.present, 0);
    EXPECT_EQ(board::Helicopter.row, 0);
    EXPECT_EQ(board::Helicopter.column, 5) << "it keeps its column for the next time";
    EXPECT_EQ(board::ScoreBoard.points, c.left);
    EXPECT_EQ(board::ScoreBoard.bodyCount, 3);
    EXPECT_EQ(board::Soldier.column, 1) << "a new soldier five columns away";
    EXPECT_EQ(board::Soldier.row, 1);
    EXPECT_EQ(board::Soldier.parachute, 1);
    for (int y = 4; y <= 7; ++y) EXPECT_TRUE(ShowsBlock(3, 10, y)) << "the piece is back";
    // Covers the helicopter's whole way up and his old cell. The new soldier is not drawn yet.
    for (int y = 1; y <= 23; ++y)
      for (int x : {5, 6}) ASSERT_TRUE(IsBlack(x, y)) << x << "," << y;
  }
}

// Erasing itself over filled cells is a hit in normal flight, as the first test shows. On the way
// out with the soldier it must not be, or the bar in row 9 and the stone in row 3 would each set
// it on fire.
TEST_F(HelicopterTest, LeavingWithTheSoldierItFliesUpThroughThePieceUnhurt) {
  board::PieceType = 7;
  SetPiece({{6, 9}, {5, 9}, {7, 9}, {8, 9}});  // a lying bar across its way up
  board::DrawPiece(game::PieceColour);
  Stone(5, 3);
  PlaceSoldier(6, 23);
  PlaceHelicopter(5, 21);
  NextMoveSteers();
  extras::MoveHelicopter();
  EXPECT_EQ(board::Helicopter.present, 0);
  EXPECT_EQ(board::Helicopter.wreckCount, 0) << "no wreck burns";
  EXPECT_EQ(board::Helicopter.column, 5);
  EXPECT_EQ(board::Soldier.row, 1) << "the pickup went through";
  for (int x = 5; x <= 8; ++x) EXPECT_TRUE(ShowsBlock(3, x, 9));
  EXPECT_TRUE(ShowsBlock(5, 5, 3));
  EXPECT_TRUE(IsBlack(6, 3));
}

TEST_F(HelicopterTest, WithTheSoldierOnTheFloorItStaysInRow22AndClosesInSideways) {
  // In column 1 he is out of its reach: it can only come as close as columns 1-2 of row 22.
  PlaceSoldier(1, 23);
  PlaceHelicopter(9, 1);
  // A fixed seed makes the 300 moves, and so the counts below, the same in every run.
  platform::SetRandomState(20240611);
  int lowest = 0, in_row_22 = 0;
  for (int move = 1; move <= 300; ++move) {
    extras::MoveHelicopter();
    ASSERT_EQ(board::Helicopter.present, 1);
    ASSERT_GE(board::Helicopter.row, 1);
    ASSERT_LE(board::Helicopter.row, 22);
    lowest = std::max<int>(lowest, board::Helicopter.row);
    // The first 200 moves are left out, so that the descent from row 1 does not count.
    if (move > 200) in_row_22 += board::Helicopter.row == 22;
  }
  EXPECT_EQ(lowest, 22);
  EXPECT_GE(in_row_22, 60) << "of the last 100 moves";
  EXPECT_LE(board::Helicopter.column, 2);

  // He has walked to column 8: it follows him along row 22 and takes him.
  board::DrawCell(1, 23, board::cell::kEmpty);
  PlaceSoldier(8, 23);
  int moves = 0;
  // The limit of 500 ends the loop even if he is never picked up.
  while (board::Helicopter.present == 1 && moves < 500) {
    extras::MoveHelicopter();
    ++moves;
    // The pickup itself sets the row to 0, so the row is checked only while it still flies.
    if (board::Helicopter.present == 1) {
      ASSERT_LE(board::Helicopter.row, 22);
    }
  }
  EXPECT_EQ(board::Helicopter.present, 0);
  EXPECT_EQ(board::Helicopter.column, 7) << "its right cell was above him";
  // Picked up in column 8, he is followed by one in 8 - 5 = 3.
  EXPECT_EQ(board::Soldier.column, 3);
}

TEST_F(HelicopterTest, OneDestroyedWhileLeavingItsCellsBurnsWhereItWasHit) {
  // It came in over a stone in row 1; restoring that stone at its next move hits it.
  Stone(7, 1, 2);
  PlaceHelicopter(6, 1);
  PlaceSoldier(3, 23);
  NextMoveSteers();
  extras::MoveHelicopter();
  EXPECT_EQ(board::Helicopter.present, 0);
  EXPECT_EQ(board::Helicopter.wreckCount, 1);
  // The hit comes while the old cells are being restored, before the new position is taken over.
  // Left and down towards the soldier would have been (5, 2), but the wreck must burn where it
  // was.
  EXPECT_EQ(board::Helicopter.column, 6);
  EXPECT_EQ(board::Helicopter.row, 1);
  EXPECT_TRUE(ShowsBlock(2, 7, 1));
  EXPECT_TRUE(ShowsImage(data::ExplosionImage, 6, 1));
  EXPECT_FALSE(ShowsHelicopterPicture(5, 2)) << "no picture where it would have flown";
}

}  // namespace
