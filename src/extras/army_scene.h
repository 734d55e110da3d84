// The army scene's time slice and the handlers the cell renderer calls.
#pragma once

namespace extras {

// Places the soldier for a new game (with ARMY on, on the floor in the middle of the well).
void StartSoldier();
// One time slice of the soldier and the helicopter; the game loop calls it on every pass.
void ArmyTick();
// Something other than the soldier is drawn onto the soldier's cell.
void CrushSoldier();
// Something is drawn onto a cell of the present helicopter.
void HitHelicopter();

}  // namespace extras
