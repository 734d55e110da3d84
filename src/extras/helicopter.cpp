// The attack helicopter: its arrival, its hunt for the soldier, the pickup, the hit and the wreck.
#include "board/army.h"
#include "board/cell_renderer.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/timed_wait.h"
#include "data/images.h"
#include "extras/army_scene.h"
#include "hud/effects.h"
#include "hud/score_panel.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace extras {

namespace {

constexpr int kArrivalChances = 40;  // 1 in 40 per arrival check
constexpr int kArrivalDraw = 5;
constexpr int kTopRow = 1;
constexpr int kLowestRow = 22;  // one row above the lowest soldier
constexpr int kPickupCost = 100;
constexpr int16_t kRotorDark = 8;
constexpr int16_t kRotorLight = 7;

int RandomBelow(int n) {
  return platform::Floor(static_cast<double>(platform::Random()) * n);
}

// -1..7; anything from 2 up is replaced by a step towards the soldier.
int RandomMove() {
  return RandomBelow(9) - 1;
}

// The rope ladder hanging into the cell whose top left pixel is (px, py).
void DrawLadder(int px, int py) {
  for (int r = 1; r <= data::kCellImageSize; ++r)
    for (int c = 1; c <= data::kCellImageSize; ++c) {
      const int16_t value = data::LadderImage(c, r);
      if (value > 0) platform::SetPixel(px + c - 1, py + r - 1, value);
    }
}

void DrawExplosion() {
  board::DrawCell(board::Helicopter.column, board::Helicopter.row, board::cell::kExplosion);
  board::DrawCell(board::Helicopter.column + 1, board::Helicopter.row, board::cell::kExplosion);
}

}  // namespace

void HelicopterStep() {
  board::HelicopterRecord& h = board::Helicopter;
  if (h.present == 1) {
    MoveHelicopter();
    return;
  }
  // It comes in at row 1 of its column, over whatever is there.
  if (RandomBelow(kArrivalChances) == kArrivalDraw && h.wreckCount == 0) {
    h.present = 1;
    h.row = kTopRow;
    DrawHelicopter(1);
  }
  h.timer = platform::Clock();
}

void MoveHelicopter() {
  board::HelicopterRecord& h = board::Helicopter;
  const board::SoldierRecord& s = board::Soldier;
  DrawHelicopter(0);
  // Restoring a cell that holds a stone or the falling piece (it came in over them) destroys
  // it; a wreck does not fly on.
  if (h.present != 1) {
    h.timer = platform::Clock();
    return;
  }
  int dx = RandomMove();
  int dy = RandomMove();
  // Two times in three it steers for the cell above the soldier, its right half over him.
  if (dx >= 2) {
    dx = h.column >= s.column ? -1 : 1;
    if (h.column + 1 == s.column) dx = 0;
  }
  if (dy >= 2) {
    dy = h.row < s.row ? 1 : -1;
    if (h.row - 1 == s.row) dy = 0;
  }
  // Stones, walls and the falling piece block it; the soldier does not.
  const bool side_blocked =
      PieceCellAt(h.column + dx, h.row) || PieceCellAt(h.column + dx + 1, h.row);
  const bool vertical_blocked =
      PieceCellAt(h.column, h.row + dy) || PieceCellAt(h.column + 1, h.row + dy);
  if (FreeCell(h.column + dx, h.row) && FreeCell(h.column + dx + 1, h.row) && !side_blocked)
    h.column = static_cast<int16_t>(h.column + dx);
  if (FreeCell(h.column, h.row + dy) && FreeCell(h.column + 1, h.row + dy) && !vertical_blocked)
    h.row = static_cast<int16_t>(h.row + dy);
  if (h.row == kTopRow - 1) h.row = kTopRow;
  if (h.row == kLowestRow + 1) h.row = kLowestRow;
  h.timer = platform::Clock();
  DrawHelicopter(1);
  if (h.column + 1 == s.column && h.row + 1 == s.row) PickUpSoldier();
}

void DrawHelicopter(int mode) {
  board::HelicopterRecord& h = board::Helicopter;
  if (mode == 0) {
    RestoreCell(h.column, h.row);
    RestoreCell(h.column + 1, h.row);
    return;
  }
  // Drawn pixel by pixel, so no cell hook fires; its zero pixels leave the well as it was.
  const int x0 = board::CellLeft(h.column), y0 = board::CellTop(h.row);
  for (int r = data::kHelicopterFirstRow; r <= data::kHelicopterLastRow; ++r) {
    for (int c = 1; c <= data::kCellImageSize; ++c) {
      const int16_t left = data::HelicopterImage.left(c, r);
      if (left > 0) platform::SetPixel(x0 + c - 1, y0 + r - 1, left);
      const int16_t right = data::HelicopterImage.right(c, r);
      if (right > 0) platform::SetPixel(x0 + c + 13, y0 + r - 1, right);
    }
  }
  // The rotor on the top pixel row, its two halves swapping colours on every drawing.
  const int16_t first = h.rotorPhase == 1 ? kRotorDark : kRotorLight;
  const int16_t second = h.rotorPhase == 1 ? kRotorLight : kRotorDark;
  h.rotorPhase = h.rotorPhase == 1 ? 0 : 1;
  platform::DrawLine(x0 + 3, y0, x0 + 15, y0, first);
  platform::DrawLine(x0 + 15, y0, x0 + 27, y0, second);
}

void PickUpSoldier() {
  board::HelicopterRecord& h = board::Helicopter;
  board::SoldierRecord& s = board::Soldier;
  // The top left pixel of the soldier's cell, under the helicopter's right half.
  const int px = board::CellLeft(h.column + 1), py = board::CellTop(h.row + 1);
  // The falling piece leaves the screen (ColourField keeps it for the redraw at the end).
  for (int i = 1; i <= 4; ++i)
    board::DrawCell(board::ActivePiece.x[i], board::ActivePiece.y[i], board::cell::kEmpty);
  board::DrawCell(s.column, s.row, board::cell::kEmpty);
  s.pose = 2;
  board::DrawCell(s.column, s.row, board::cell::kSoldier);
  DrawLadder(px, py);
  board::WaitSeconds(kLadderDown_s);
  board::DrawCell(h.column + 1, h.row + 1, board::cell::kEmpty);  // he is aboard
  DrawLadder(px, py);
  board::WaitSeconds(kLadderEmpty_s);
  board::DrawCell(s.column, s.row, board::cell::kEmpty);  // the ladder is pulled in
  // Straight up, one row per 0.2 s, out at the top of the well. With the soldier aboard it can
  // no longer be hit: restoring the cells it climbs through (the falling piece is often above
  // it) must not blow it up and leave it flying on as a wreck.
  h.present = 0;
  for (;;) {
    board::WaitSeconds(kClimbRow_s);
    DrawHelicopter(0);
    --h.row;
    if (h.row == 0) break;
    DrawHelicopter(1);
  }
  // CrushSoldier sends the next soldier in and counts a body; the one taken away is no kill.
  board::ScoreBoard.bodyCount = static_cast<int16_t>(board::ScoreBoard.bodyCount - 1);
  hud::RedrawWell();
  CrushSoldier();
  board::ScoreBoardRecord& score = board::ScoreBoard;
  score.points -= kPickupCost;
  if (score.points < 0) score.points = 0;
  hud::DrawScorePanel();
}

void HitHelicopter() {
  board::Helicopter.present =
      0;  // first, so that the explosion drawn over it does not hit it again
  DrawExplosion();
  board::Helicopter.wreckCount = 1;
}

void WreckStep() {
  board::HelicopterRecord& h = board::Helicopter;
  // Redrawn on every pass: a soldier standing or walking into the fire dies.
  DrawExplosion();
  ++h.wreckCount;
  if (h.wreckCount != kWreckEnd) return;
  h.wreckCount = 0;
  RestoreCell(h.column, h.row);
  RestoreCell(h.column + 1, h.row);
  // The next one comes in at an edge: columns 1-2 (6 in 11) or 11-12.
  h.column = (1 + RandomBelow(11) >= 6) ? 1 : 11;
}

}  // namespace extras
