// The army scene's records: the soldier and the helicopter (column and row 0: absent).
#pragma once

#include <cstdint>

namespace extras {

struct SoldierRecord {
  int16_t column = 0;
  int16_t row = 0;
  int16_t pose = 0;
  int16_t parachute = 0;
  int16_t stuckCount = 0;
  float timer = 0.0f;
};

struct HelicopterRecord {
  int16_t present = 0;
  int16_t column = 0;
  int16_t row = 0;
  int16_t wreckCount = 0;
  int16_t rotorPhase = 0;
  float timer = 0.0f;
};

extern SoldierRecord Soldier;
extern HelicopterRecord Helicopter;

}  // namespace extras
