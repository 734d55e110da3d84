// The army scene's time slice, its steps and the handlers the cell renderer calls.
#pragma once

#include <cstdint>

namespace extras {

constexpr float kSoldierStep_s = 0.1f;     // at least this long between two soldier steps
constexpr float kHelicopterStep_s = 0.2f;  // between two helicopter steps or arrival checks
constexpr int16_t kWreckEnd = 200;         // the wreck burns while wreckCount is 1..199
constexpr float kLadderDown_s = 2.0f;      // the soldier on the ladder
constexpr float kLadderEmpty_s = 1.0f;     // the ladder after he has climbed aboard
constexpr float kClimbRow_s = 0.2f;        // the helicopter leaving, per row

// Places the soldier for a new game: with ARMY on on the floor in the middle of the well
// (column 6, row 23) with his timer at the current clock reading; otherwise absent (0, 0).
void StartSoldier();
// One time slice of the army, called on every pass of the game's polling loop: the helicopter
// step (every 0.2 s), the soldier step (every 0.1 s), both only with ARMY on, then the wreck
// while one burns.
void ArmyTick();

// Installs CrushSoldier and HitHelicopter as the handlers the cell renderer calls.
void InstallArmyHandlers();

// Something other than the soldier is drawn onto the soldier's cell: he dies (+1 body count,
// +2 points) and a new one parachutes in at row 1, five columns away.
void CrushSoldier();
// Something is drawn onto a cell of the present helicopter: it explodes and its wreck burns.
void HitHelicopter();

// The steps of ArmyTick.
// The soldier falls, walks, climbs or stays, and is drawn in his new cell.
void SoldierStep();
// A present helicopter moves; otherwise one may arrive (1 in 40).
void HelicopterStep();
// The wreck's explosion is drawn again; after its last pass the next helicopter waits at the
// left or right edge.
void WreckStep();

// One step of the present helicopter towards the cell above the soldier; picks him up there.
void MoveHelicopter();
// Mode not 0: the helicopter's picture with a flickering rotor; mode 0: its two cells restored.
void DrawHelicopter(int mode);
// The ladder, the soldier climbing aboard and the helicopter leaving at the top of the well.
void PickUpSoldier();

// Redraws a well cell from ColourField and writes the normalised code back.
void RestoreCell(int column, int row);

// A Playfield cell is free for the soldier and the helicopter when it holds 0; nothing outside
// the grids is.
bool FreeCell(int column, int row);
// One of the falling piece's four cells is at (column, row).
bool PieceCellAt(int column, int row);

}  // namespace extras
