// The army scene's records: the soldier and the helicopter (column and row 0: absent).
#pragma once

#include <cstdint>

namespace board {

// The soldier lives on the screen only: his cell stays free in Playfield and ColourField.
struct SoldierRecord {
  int16_t column = 0;      // 1..12 while in the well; 0 with ARMY off
  int16_t row = 0;         // 1..23 while in the well; 0 with ARMY off
  int16_t pose = 0;        // 1 standing, 2 in the air or waving
  int16_t parachute = 0;   // 1 while his parachute is open (drawn one cell above him)
  int16_t stuckCount = 0;  // failed move attempts in a row, held at 15
  float timer = 0.0f;      // clock reading at the end of his last step
};

// The helicopter covers (column, row) and (column + 1, row).
struct HelicopterRecord {
  int16_t present = 0;     // 1 while on the screen and able to be hit
  int16_t column = 0;      // its left cell, 1..11
  int16_t row = 0;         // 1..22 while present
  int16_t wreckCount = 0;  // 0: no wreck; 1..199 while the wreck burns
  int16_t rotorPhase = 0;  // 0 or 1: swaps the rotor's two colours on every drawing
  float timer = 0.0f;      // clock reading at its last step or arrival check
};

extern SoldierRecord Soldier;
extern HelicopterRecord Helicopter;

}  // namespace board
