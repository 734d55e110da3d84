// The bomb counters: whether the falling piece is a bomb and how many pieces until the next.
#pragma once

#include <cstdint>

namespace game {

extern int16_t BombActive;
extern int16_t BombCountdown;

}  // namespace game
