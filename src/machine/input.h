// Keyboard, clock, pacing waits, random numbers, number conventions and system services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Keyboard ----
// Extended keys arrive as NUL followed by their scan code.
namespace scan {
constexpr int kF1 = 59, kF10 = 68, kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kF11 = 133;
}
constexpr int kKeyQueueCapacity = 15;

// Backends (and the bench) deliver key presses here; a full queue drops the key. A backend may
// stamp a key with the time (its NowNs) at which the desktop delivered it; the stamps of the
// keys the program has read since are kept for TakeReadKeyStamps.
// PushKey says whether the key entered the queue.
bool PushKey(std::string_view key, uint64_t delivered_ns = 0);
void PushChar(char c, uint64_t delivered_ns = 0);
void PushExtended(int scan_code, uint64_t delivered_ns = 0);
int QueuedKeys();
// A typist's keys (the bench's `text`): a key enters the queue when there is room and none
// waits before it; otherwise it waits outside the queue, in order, and enters as the program
// takes keys out.
void TypeKey(std::string_view key);
int TypedKeysWaiting();
// Empties the queue and drops the typist's waiting keys.
void ClearKeys();
// Moves the stamps of the stamped keys read since the last call (oldest first, at most
// kMaxReadStamps kept) into `out`.
constexpr size_t kMaxReadStamps = 64;
void TakeReadKeyStamps(std::vector<uint64_t>& out);
// Every key a backend delivers passes this filter before the queue's capacity is checked;
// false drops it. A recording notes the keys here, and a replay keeps the user's keys out.
using KeyFilter = bool (*)(std::string_view key);
void SetKeyFilter(KeyFilter filter);

std::string KeyPoll();  // never waits; "" when no key
char WaitKey();         // waits for a key; an extended key gives the single character 0
std::string ReadLine(std::string_view prompt);

// ---- Time ----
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
// when a key arrives.
void PacePass(double interval_s = 0.005);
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

// ---- Random numbers ----
float Random();
void SeedRandom(double x);
uint32_t RandomState();
void SetRandomState(uint32_t state);

// ---- Number conventions ----
int RoundEven(double x);  // to nearest, ties to even
long RoundEvenLong(double x);
int Floor(double x);
std::string NumberText(long n);  // " 12", "-3"
double TextValue(std::string_view text);

// ---- System services ----
void SetNumLock();
bool RunShell(std::string_view command);
void Beep();
// Hooks of the tone generator for Beep and RunShell (installed by the music code).
struct ToneGeneratorHooks {
  bool (*isRunning)() = nullptr;     // queue not yet played out
  void (*stopAndClear)() = nullptr;  // stop, empty the queue, raise nothing
  void (*bell)() = nullptr;          // sound the bell tone
  bool (*eventRaised)() = nullptr;   // the low-queue event is raised and not yet delivered
};
void SetToneGeneratorHooks(const ToneGeneratorHooks& hooks);
const ToneGeneratorHooks& GetToneGeneratorHooks();

// Bracket a read and rewrite of a lasting file (Backend::BeginFileUpdate); blocking services.
void BeginFileUpdate(const std::string& path);
void EndFileUpdate(const std::string& path);

// Ends the program with `status` (closing the backend first).
[[noreturn]] void EndProgram(int status);

}  // namespace platform
