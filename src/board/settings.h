// The option table: element 0 the first-pass flag, 1..4 MUSIC, BOMBS, ARMY, ACIDRAIN (1 on, 2 off).
#pragma once

#include <cstdint>

namespace board {

constexpr int kFirstPassDone = 0;
constexpr int kMusic = 1;
constexpr int kBombs = 2;
constexpr int kArmy = 3;
constexpr int kAcidRain = 4;
constexpr int16_t kOn = 1;
constexpr int16_t kOff = 2;

extern int16_t option[5];

inline bool OptionOn(int index) {
  return option[index] == kOn;
}

}  // namespace board
