// The tick clock, the pacing waits and the safe points where the music event may run.
#pragma once

namespace platform {

// Seconds since midnight in steps of one system tick (65536 / 1193180 s); never wraps.
constexpr double kTickSeconds = 65536.0 / 1193180.0;
float Clock();
// Monotonic time since start in seconds, at full resolution (for benchmarks and the bench).
double ElapsedSeconds();
void SleepOrKey(double seconds);

// Pacing waits. Each is a safe point (the music event may run inside).
// Sleeps until the clock reaches its next tick, or a key arrives: the wait of a
// `t0 + d <= Clock()` loop.
void WaitTick();
// One pass of a polling loop: sleeps until `interval_s` after the previous pass, waking early
// when a key arrives. Passes that would find nothing new (the same clock tick, no key, no music
// event, and the loop's pass handler says no pass counts) may be left out by a backend that
// keeps real time: it then sleeps until the next tick, key or music event.
void PacePass(double interval_s = 0.005);
// True while every pass of the polling loop counts (an effect that counts passes runs).
using PassesCountHandler = bool (*)();
void SetPassesCountHandler(PassesCountHandler handler);
// For an effect loop without timing of its own: returns after every call but the
// `passes_per_frame`-th, which waits for the next display frame (WaitRetrace).
void PaceFrame(int passes_per_frame);
// Runs the handlers registered with SetSafePointHandler (music event delivery).
void SafePoint();
// A blocking service (WaitKey, ReadLine, ...) brackets itself with these so that no handler
// runs inside it.
void EnterBlockingService();
void LeaveBlockingService();
using SafePointHandler = void (*)();
void SetSafePointHandler(SafePointHandler handler);

}  // namespace platform
