// The soldier: crushed by pieces, a new one by parachute, walking, climbing, stuck and waving,
// falling with and without a parachute, and nothing at all with ARMY off.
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

// The length keeps the leading NUL, which would otherwise end the string.
const std::string kRight("\0M", 2);

using SoldierTest = ArmyTest;

// Both ways end in the same kill, since it is the drawing of a piece cell over him that crushes
// him. The second half then takes the new soldier through his first step.
TEST_F(SoldierTest, APieceMovedOrDroppedOntoHimKillsHimAndANewOneParachutesIn) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "moved");
    SetUp();
    PlaceSoldier(6, 23);
    board::Soldier.timer = kNever;  // the game loop's ArmyTick must not move him meanwhile
    board::Helicopter.timer = kNever;
    board::DrawCell(6, 23, board::cell::kSoldier);
    board::PieceType = 7;
    if (dropped) {
      SetPiece({{6, 20}, {6, 19}, {6, 21}, {6, 22}});  // an upright bar right above him
      // This step brings the bar down to rows 20 to 23, into his cell, yet he still lives. The
      // count rises only in the next step, in which the bar lands.
      EXPECT_EQ(game::FallStep(), game::FallResult::Moved);
      EXPECT_EQ(board::ScoreBoard.bodyCount, 0);
      EXPECT_EQ(game::FallStep(), game::FallResult::Landed);
    } else {
      SetPiece({{5, 21}, {5, 20}, {5, 22}, {5, 23}});  // an upright bar left of him
      board::DrawPiece(game::PieceColour);
      // The bar is erased, pushed from column 5 to 6 and drawn again; the last drawing is the one
      // that meets him.
      board::DrawPiece(board::cell::kEmpty);
      game::HandleKey(kRight);
      board::DrawPiece(game::PieceColour);
    }
    EXPECT_EQ(board::ScoreBoard.bodyCount, 1);
    EXPECT_EQ(board::ScoreBoard.points, 2);
    EXPECT_TRUE(ShowsBlock(3, 6, 23)) << "the piece is drawn in his cell";
    // From column 6 on the next one comes five columns to the left, 6 - 5 = 1, otherwise five to
    // the right.
    EXPECT_EQ(board::Soldier.column, 1);
    EXPECT_EQ(board::Soldier.row, 1);
    EXPECT_EQ(board::Soldier.parachute, 1);
    EXPECT_TRUE(IsBlack(1, 1)) << "the new soldier is not drawn before his first step";

    // The draw asks for a step to the right, but with nothing under him he goes down a row instead
    // and keeps his column.
    SoldierStepBy(1);
    EXPECT_EQ(board::Soldier.column, 1) << "falling wins over walking";
    EXPECT_EQ(board::Soldier.row, 2);
    EXPECT_EQ(board::Soldier.pose, 2);
    EXPECT_TRUE(ShowsSoldier(2, 1, 2));
    EXPECT_TRUE(ShowsImage(data::ParachuteImage, 1, 1));
    // He exists in his own record and on the screen only, so stones and pieces are never stopped
    // by him through the grids.
    EXPECT_EQ(board::Playfield(1, 2), 0) << "he never occupies the grids";
    EXPECT_EQ(board::ColourField(1, 2), 0);
  }
}

TEST_F(SoldierTest, ANewSoldierWhoseRowOneCellIsAStoneDiesAgain) {
  Stone(9, 1, 14);
  PlaceSoldier(4, 10);
  // Any block code drawn into his cell kills him, here without a piece.
  board::DrawCell(4, 10, 5);  // column 4 -> the next one comes in column 9
  ASSERT_EQ(board::Soldier.column, 9);
  // When he leaves row 1 his old cell is redrawn from the grid. The stone there crushes him in the
  // middle of his own step, and the next soldier is sent to 9 - 5 = 4.
  SoldierStepBy(0);
  EXPECT_EQ(board::ScoreBoard.bodyCount, 2);
  EXPECT_EQ(board::ScoreBoard.points, 4);
  EXPECT_TRUE(ShowsBlock(6, 9, 1)) << "the stone is restored";
  // Code 14 stands for the same block as 6, being 8 higher, and the redrawing stores the lower
  // one.
  EXPECT_EQ(board::ColourField(9, 1), 6) << "with the normalised code written back";
  EXPECT_EQ(board::Soldier.column, 4);
  // The step does not end with the death: it moves the replacement from row 1 to row 2 at once.
  EXPECT_EQ(board::Soldier.row, 2) << "the second new soldier goes on floating down";
  EXPECT_TRUE(ShowsImage(data::ParachuteImage, 4, 1));
}

TEST_F(SoldierTest, CodeZeroAndHisOwnCodeDoNotCrushHim) {
  PlaceSoldier(4, 10);
  board::DrawCell(4, 10, board::cell::kEmpty);
  board::DrawCell(4, 10, board::cell::kSoldier);
  EXPECT_EQ(board::ScoreBoard.bodyCount, 0);
  // Codes above the plain block colours crush him too. He is put back each time, because every
  // kill sends a new one to column 9.
  for (const int code : {20, 33, 44}) {
    PlaceSoldier(4, 10);
    board::DrawCell(4, 10, code);
    EXPECT_EQ(board::Soldier.column, 9) << code;
  }
  EXPECT_EQ(board::ScoreBoard.bodyCount, 3);
}

// One step from a given position. The stuck count is given before and after, so a case can tell a
// count that is kept from one that is set to 0.
struct MoveCase {
  const char* name;
  std::vector<std::pair<int, int>> stones;
  std::vector<std::pair<int, int>> piece;  // four cells, or none
  int column, row, stuck, step;
  int wantColumn, wantRow, wantStuck, wantPose;
};

// Falling is decided before walking, and walking before climbing one row. A successful move or a
// fall sets the stuck count to 0, a failed try adds 1 and standing still leaves it alone. The
// falling piece blocks, carries and can be climbed just like stones, though it is given apart from
// them.
TEST_F(SoldierTest, WalksClimbsFallsOrIsStuck) {
  const MoveCase cases[] = {
      {"walks right", {}, {}, 6, 23, 3, 1, 7, 23, 0, 1},
      {"walks left", {}, {}, 6, 23, 3, -1, 5, 23, 0, 1},
      {"stands still, the count kept", {}, {}, 6, 23, 7, 0, 6, 23, 7, 1},
      {"climbs a stone one row high", {{7, 23}}, {}, 6, 23, 3, 1, 7, 22, 0, 1},
      {"stuck at a stone two rows high", {{7, 23}, {7, 22}}, {}, 6, 23, 4, 1, 6, 23, 5, 1},
      {"stuck at the wall", {}, {}, 1, 23, 0, -1, 1, 23, 1, 1},
      {"stuck at the falling piece",
       {},
       {{7, 21}, {7, 20}, {7, 22}, {7, 23}},
       6,
       23,
       0,
       1,
       6,
       23,
       1,
       1},
      {"climbs onto a piece cell one row high",
       {},
       {{7, 23}, {7, 23}, {7, 23}, {7, 23}},
       6,
       23,
       0,
       1,
       7,
       22,
       0,
       1},
      {"falls into a hole", {{6, 23}}, {}, 6, 20, 5, 1, 6, 21, 0, 2},
      {"the falling piece holds him up",
       {},
       {{6, 21}, {6, 21}, {6, 21}, {6, 21}},
       6,
       20,
       0,
       0,
       6,
       20,
       0,
       1},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (auto [x, y] : c.stones) Stone(x, y);
    // Four equal cells stand for a piece of a single cell, low enough to climb; the upright bar in
    // rows 20 to 23 is not.
    if (!c.piece.empty()) SetPiece({c.piece[0], c.piece[1], c.piece[2], c.piece[3]});
    PlaceSoldier(c.column, c.row);
    // Must come after PlaceSoldier, which sets the count to 0.
    board::Soldier.stuckCount = static_cast<int16_t>(c.stuck);
    // Draws him at the start, so that a black old cell afterwards proves he was erased. His own
    // code does not crush him.
    board::DrawCell(c.column, c.row, board::cell::kSoldier);
    SoldierStepBy(c.step);
    EXPECT_EQ(board::Soldier.column, c.wantColumn);
    EXPECT_EQ(board::Soldier.row, c.wantRow);
    EXPECT_EQ(board::Soldier.stuckCount, c.wantStuck);
    EXPECT_EQ(board::Soldier.pose, c.wantPose);
    EXPECT_TRUE(ShowsSoldier(c.wantPose, c.wantColumn, c.wantRow));
    if (c.wantColumn != c.column || c.wantRow != c.row) {
      // An open parachute would be drawn in the cell above him, which after a fall is the old cell
      // checked here.
      ASSERT_EQ(board::Soldier.parachute, 0);
      EXPECT_TRUE(IsBlack(c.column, c.row)) << "his old cell is restored";
    }
    EXPECT_EQ(board::Soldier.timer, platform::Clock());
  }
}

TEST_F(SoldierTest, WavesHisArmsAfterSixteenFailedTries) {
  // Walls two rows high on both sides: too high to climb, so every sideways try fails.
  for (auto [x, y] : {std::pair{5, 22}, {5, 23}, {7, 22}, {7, 23}}) Stone(x, y);
  PlaceSoldier(6, 23);
  for (int attempt = 1; attempt <= 15; ++attempt) {
    // The sides alternate, and the count goes on rising regardless of the direction tried.
    SoldierStepBy(attempt % 2 == 0 ? 1 : -1);
    ASSERT_EQ(board::Soldier.stuckCount, attempt);
    ASSERT_EQ(board::Soldier.pose, 1) << "attempt " << attempt;
  }
  // At the sixteenth failure the count stays at 15 and the pose changes instead, so it cannot grow
  // without end.
  SoldierStepBy(1);
  EXPECT_EQ(board::Soldier.stuckCount, 15);
  EXPECT_EQ(board::Soldier.pose, 2);
  EXPECT_TRUE(ShowsSoldier(2, 6, 23));
  SoldierStepBy(0);
  EXPECT_EQ(board::Soldier.stuckCount, 15) << "standing still does not reset the count";
  EXPECT_EQ(board::Soldier.pose, 1);
  EXPECT_TRUE(ShowsSoldier(1, 6, 23));
  // As the count was kept while he stood still, a single further failure makes him wave again.
  SoldierStepBy(-1);
  EXPECT_EQ(board::Soldier.pose, 2);
  EXPECT_EQ(board::Soldier.column, 6);
}

// With height 3 the stones fill rows 21 to 23 of column 5 and he stands in row 20. One step takes
// him over the edge to (6, 20), still in the same row; the next ones let him fall. Height 2 is the
// last without a parachute.
TEST_F(SoldierTest, AParachuteOpensOffALedgeThreeOrMoreRowsHigh) {
  for (const int height : {1, 2, 3, 4}) {
    SCOPED_TRACE("ledge " + std::to_string(height));
    SetUp();
    for (int y = 24 - height; y <= 23; ++y) Stone(5, y);
    PlaceSoldier(5, 23 - height);
    SoldierStepBy(1);
    ASSERT_EQ(board::Soldier.column, 6);
    ASSERT_EQ(board::Soldier.row, 23 - height);
    const bool want = height >= 3;
    SoldierStepBy(0);
    EXPECT_EQ(board::Soldier.row, 24 - height);
    EXPECT_EQ(board::Soldier.parachute, want ? 1 : 0) << "from the first fall step on";
    // The parachute hangs in the cell above him: he has just reached row 24 - height, so it is in
    // the row he left.
    EXPECT_EQ(ShowsImage(data::ParachuteImage, 6, 23 - height), want);
    while (board::Soldier.row < 23) {
      SoldierStepBy(0);
      EXPECT_EQ(board::Soldier.parachute, want ? 1 : 0) << "open while he keeps falling";
      EXPECT_EQ(board::Soldier.pose, 2);
    }
    EXPECT_EQ(ShowsImage(data::ParachuteImage, 6, 22), want) << "still open as he lands";
    // Reaching row 23 does not close it. Only the next step, with the floor under him, puts it
    // away, clears the cell above and returns him to pose 1.
    SoldierStepBy(0);
    EXPECT_EQ(board::Soldier.parachute, 0);
    EXPECT_EQ(board::Soldier.pose, 1);
    EXPECT_TRUE(IsBlack(6, 22));
  }
}

TEST_F(SoldierTest, GameStartPlacesHimOnTheFloorOnlyWithArmyOn) {
  // Starts from values that differ from the expected ones, so a StartSoldier that left them alone
  // would be noticed.
  board::Soldier = {3, 4, 2, 1, 9, 0.0f};
  extras::StartSoldier();
  EXPECT_EQ(board::Soldier.column, 6);
  EXPECT_EQ(board::Soldier.row, 23);
  EXPECT_EQ(board::Soldier.timer, platform::Clock());
  board::option[board::kArmy] = board::kOff;
  extras::StartSoldier();
  // Column 0 and row 0 lie outside the well, which begins at 1.
  EXPECT_EQ(board::Soldier.column, 0);
  EXPECT_EQ(board::Soldier.row, 0);
}

TEST_F(SoldierTest, StepsComeNoSoonerThanATenthOfASecondApart) {
  platform::PacePass(0.005);  // the pacing may still count from an earlier test's passes
  extras::StartSoldier();
  // A helicopter that is never due cannot disturb the steps being counted.
  board::Helicopter.timer = kNever;
  const float start = board::Soldier.timer;
  int steps = 0;
  float last = start;
  while (platform::Clock() < start + 1.0f) {
    platform::PacePass(0.005);
    extras::ArmyTick();
    // Each step stamps the timer with the clock, so a changed timer shows that one was made.
    if (board::Soldier.timer != last) {
      EXPECT_GE(board::Soldier.timer - last, 0.1f);
      last = board::Soldier.timer;
      ++steps;
    }
  }
  // The clock moves in ticks of 55 ms, so a step comes every second tick.
  EXPECT_EQ(steps, 9);
}

// The run with ARMY on is the counter-check: it shows that the same passes do bring a helicopter
// and a picture, so their absence with ARMY off means something.
TEST_F(SoldierTest, WithArmyOffNothingRunsAndNoSoldierIsDrawn) {
  for (const bool army : {true, false}) {
    SCOPED_TRACE(army ? "ARMY on" : "ARMY off");
    SetUp();
    // Set after SetUp, which switches ARMY on.
    board::option[board::kArmy] = army ? board::kOn : board::kOff;
    extras::StartSoldier();
    // An arrival uses the stored column, so it needs one inside the well.
    board::Helicopter.column = 6;
    bool helicopter = false, drawn = false;
    for (int pass = 0; pass < 200; ++pass) {
      RandomsGiving([] { return Draw(40) == 5; });  // a helicopter on every arrival check
      platform::PacePass(0.005);
      extras::ArmyTick();
      helicopter = helicopter || board::Helicopter.present == 1;
      // The search through the well's pixels stops at the first coloured one and is skipped in
      // later passes. With ARMY off it runs in full on each pass, so even a short-lived picture
      // left at the end of a pass is caught.
      for (int x = board::CellLeft(1); x <= board::CellRight(12) && !drawn; ++x)
        for (int y = board::CellTop(1); y <= board::CellBottom(23) && !drawn; ++y)
          drawn = Pixel(x, y) != 0;
    }
    EXPECT_EQ(helicopter, army);
    EXPECT_EQ(drawn, army) << "anything drawn in the well";
    if (!army) {
      EXPECT_EQ(board::Soldier.column, 0);
      EXPECT_EQ(board::Soldier.row, 0);
      EXPECT_EQ(board::ScoreBoard.bodyCount, 0);
    }
  }
}

}  // namespace
