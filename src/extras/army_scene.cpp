// Stand-ins for the army scene: the soldier and the helicopter stay absent for now, so there is
// nothing to move and nothing to crush or hit.
#include "extras/army_scene.h"

#include "extras/army.h"

namespace extras {

// Stand-in: the soldier stays absent (column and row 0) until the army scene places him at
// (6, 23) with ARMY on.
void StartSoldier() {
  Soldier.column = 0;
  Soldier.row = 0;
}

// Stand-in: the soldier's and helicopter's steps come with the army scene.
void ArmyTick() {}

// Stand-in: never reached while the soldier is absent.
void CrushSoldier() {}

// Stand-in: never reached while the helicopter is absent (present 0).
void HitHelicopter() {}

}  // namespace extras
