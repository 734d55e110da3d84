// The soldier: his step (fall, walk, climb, wave) and his death under whatever is drawn on him.
#include "board/army.h"
#include "board/cell_renderer.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "extras/army_scene.h"
#include "hud/score_panel.h"
#include "machine/clock.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace extras {

namespace {

constexpr int16_t kStanding = 1;
constexpr int16_t kArmsUp = 2;
constexpr int16_t kMostStuck = 15;
constexpr int kLowestRow = 23;
constexpr int kNewSoldierShift = 5;  // columns between a dead soldier and the next one

}  // namespace

void SoldierStep() {
  board::SoldierRecord& s = board::Soldier;
  // Take him (and his parachute) off the screen. Restoring a cell that holds a stone kills him
  // (the renderer calls CrushSoldier), and the rest of the step moves the new soldier.
  if (s.parachute != 0) RestoreCell(s.column, s.row - 1);
  RestoreCell(s.column, s.row);

  const int step = platform::Floor(static_cast<double>(platform::Random()) * 3.0) - 1;
  const int16_t remembered = s.stuckCount;

  // The falling piece stands in his way like a stone.
  const bool down_blocked = PieceCellAt(s.column, s.row + 1);
  const bool side_blocked = PieceCellAt(s.column + step, s.row);
  const bool up_blocked = PieceCellAt(s.column + step, s.row - 1);

  if (FreeCell(s.column, s.row + 1) && !down_blocked) {
    // Falling wins over walking; the parachute opens over a drop of three rows or more and
    // stays open while he keeps falling.
    ++s.row;
    s.pose = kArmsUp;
    s.stuckCount = 0;
    if (FreeCell(s.column, s.row + 1) && FreeCell(s.column, s.row + 2) && s.row < kLowestRow)
      s.parachute = 1;
  } else {
    s.parachute = 0;
    s.pose = kStanding;
    if (FreeCell(s.column + step, s.row) && !side_blocked) {
      s.column = static_cast<int16_t>(s.column + step);  // a step of 0: he stays
      s.stuckCount = 0;
    } else if (FreeCell(s.column + step, s.row - 1) && !up_blocked) {
      // Onto an obstacle one row high, diagonally.
      s.column = static_cast<int16_t>(s.column + step);
      --s.row;
      s.stuckCount = 0;
    } else {
      ++s.stuckCount;
    }
  }
  // Over the top of a wall he lands back inside the well.
  if (s.column == board::kLeftWall) s.column = 2;
  if (s.column == board::kRightWall) s.column = 11;
  // A trapped soldier waves: every failed attempt after the 15th shows his arms up.
  if (s.stuckCount > kMostStuck) {
    s.pose = s.pose == kStanding ? kArmsUp : kStanding;
    s.stuckCount = kMostStuck;
  }
  // Standing still neither resets nor raises the count.
  if (step == 0) s.stuckCount = remembered;

  board::DrawCell(s.column, s.row, board::cell::kSoldier);
  s.timer = platform::Clock();
}

void CrushSoldier() {
  board::SoldierRecord& s = board::Soldier;
  board::DrawCell(s.column, s.row, board::cell::kEmpty);
  if (s.parachute != 0) board::DrawCell(s.column, s.row - 1, board::cell::kEmpty);
  // The next soldier comes down in row 1, five columns away: 1..5 -> 6..10, 6..12 -> 1..7. He is
  // first drawn by his next step.
  s.column = static_cast<int16_t>(s.column >= 6 ? s.column - kNewSoldierShift
                                                : s.column + kNewSoldierShift);
  s.row = 1;
  board::ScoreBoardRecord& score = board::ScoreBoard;
  score.bodyCount = static_cast<int16_t>(score.bodyCount + 1);
  score.points += 2;
  hud::DrawBodyCount();
  hud::DrawScorePanel();
  s.parachute = 1;
}

}  // namespace extras
