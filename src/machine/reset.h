// Puts the whole machine back in its start-up state, so that one run's state never reaches the
// next (tests, fuzz targets).
#pragma once

namespace platform {

// No backend; an empty key queue with no typist's keys, no filter and no read stamps; no held
// key and the PC keyboard's repeat; no pad's stick pressed and the buttons' place Elsewhere; the
// pacing waits, safe-point handler and tone generator hooks as at start; no screen mode; the
// window's focus and close state as at start; no failure sink, no error handler and ErrorFlag
// clear; the random generator's start state.
void ResetMachine();

}  // namespace platform
