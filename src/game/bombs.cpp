// The bomb counters.
#include "game/bombs.h"

namespace game {

int16_t BombActive = 0;
int16_t BombCountdown = 0;

}  // namespace game
