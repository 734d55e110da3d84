// The game's timed waits: sleep tick by tick until the clock has advanced by the duration.
#pragma once

namespace board {

// t0 = Clock(); then wait tick by tick until t0 + duration_s <= Clock(). The clock never wraps,
// so a wait across midnight ends on time.
void WaitSeconds(float duration_s);

}  // namespace board
