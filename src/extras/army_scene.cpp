// The army scene's time slice: the helicopter, the soldier and the burning wreck, in this order.
#include "extras/army_scene.h"

#include "app/settings.h"
#include "extras/army.h"
#include "game/cell_renderer.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "platform/input.h"

namespace extras {

void StartSoldier() {
  if (app::option[app::kArmy] == app::kOn) {
    Soldier.column = 6;
    Soldier.row = 23;
    Soldier.timer = platform::Clock();
  } else {
    Soldier.column = 0;
    Soldier.row = 0;
  }
}

void ArmyTick() {
  const bool army = app::option[app::kArmy] == app::kOn;
  if (army && Helicopter.timer + kHelicopterStep_s <= platform::Clock()) HelicopterStep();
  if (army && Soldier.timer + kSoldierStep_s <= platform::Clock()) SoldierStep();
  if (Helicopter.wreckCount > 0) WreckStep();
}

void RestoreCell(int column, int row) {
  // The soldier can climb over the top of a wall into row -1; nothing lies outside the grids.
  if (!game::Grid::Contains(column, row)) return;
  int16_t code = game::ColourField(column, row);
  game::DrawCell(column, row, code);
  game::ColourField(column, row) = code;
}

bool FreeCell(int column, int row) {
  return game::Grid::Contains(column, row) && game::Playfield(column, row) == 0;
}

bool PieceCellAt(int column, int row) {
  for (int i = 1; i <= 4; ++i)
    if (game::ActivePiece.x[i] == column && game::ActivePiece.y[i] == row) return true;
  return false;
}

}  // namespace extras
