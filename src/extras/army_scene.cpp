// The army scene's time slice: the helicopter, the soldier and the burning wreck, in this order.
#include "extras/army_scene.h"

#include "board/army.h"
#include "board/cell_renderer.h"
#include "board/hooks.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/settings.h"
#include "machine/clock.h"

namespace extras {

void InstallArmyHandlers() {
  board::SetArmyHandlers(CrushSoldier, HitHelicopter);
}

void StartSoldier() {
  if (board::option[board::kArmy] == board::kOn) {
    board::Soldier.column = 6;
    board::Soldier.row = 23;
    board::Soldier.timer = platform::Clock();
  } else {
    board::Soldier.column = 0;
    board::Soldier.row = 0;
  }
}

void ArmyTick() {
  const bool army = board::option[board::kArmy] == board::kOn;
  if (army && board::Helicopter.timer + kHelicopterStep_s <= platform::Clock()) HelicopterStep();
  if (army && board::Soldier.timer + kSoldierStep_s <= platform::Clock()) SoldierStep();
  if (board::Helicopter.wreckCount > 0) WreckStep();
}

void RestoreCell(int column, int row) {
  // The soldier can climb over the top of a wall into row -1; nothing lies outside the grids.
  if (!board::Grid::Contains(column, row)) return;
  int16_t code = board::ColourField(column, row);
  board::DrawCell(column, row, code);
  board::ColourField(column, row) = code;
}

bool FreeCell(int column, int row) {
  return board::Grid::Contains(column, row) && board::Playfield(column, row) == 0;
}

bool PieceCellAt(int column, int row) {
  for (int i = 1; i <= 4; ++i)
    if (board::ActivePiece.x[i] == column && board::ActivePiece.y[i] == row) return true;
  return false;
}

}  // namespace extras
