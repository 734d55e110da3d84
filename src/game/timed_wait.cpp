// The game's timed waits.
#include "game/timed_wait.h"

#include "platform/input.h"

namespace game {

void WaitSeconds(float duration_s) {
  const float t0 = platform::Clock();
  do {
    platform::WaitTick();
  } while (!(t0 + duration_s <= platform::Clock()));
}

}  // namespace game
