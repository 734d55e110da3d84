// The game's timed waits.
#include "board/timed_wait.h"

#include "machine/clock.h"

namespace board {

void WaitSeconds(float duration_s) {
  const float t0 = platform::Clock();
  do {
    platform::WaitTick();
  } while (!(t0 + duration_s <= platform::Clock()));
}

}  // namespace board
