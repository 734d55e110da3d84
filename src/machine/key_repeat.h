// Held keys and the program's own key repeat, timed on the program's clock like the PC keyboard's.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The PC keyboard's power-on typematic setting: the first repeat 500 ms after the press, then
// 10.9 a second. Only the key pressed last repeats, and only while it is held.
struct KeyRepeatSettings {
  bool on = true;
  uint32_t delay_ms = 500;
  double rate_hz = 10.9;
};
void SetKeyRepeat(const KeyRepeatSettings& settings);
const KeyRepeatSettings& CurrentKeyRepeat();
// Reads "off" or "DELAY_MS,RATE_HZ" (delay 1..5000 ms, rate 0.5..50 per second); false when the
// text is neither.
bool ParseKeyRepeat(std::string_view text, KeyRepeatSettings& settings);

// A backend saw physical key `id` go down and has just queued `key` (the program's code) for
// that press (PushKey took it): the key repeats while `id` stays held. The desktop's own autorepeat
// is ignored.
void HoldKey(int id, std::string_view key);
// Key `id` came up.
void ReleaseKey(int id);
// Every key counts as released (the window lost the keyboard).
void ReleaseAllKeys();

// Backends deliver the repeats in their waits, as they deliver every key: a wait ends no later
// than NextKeyRepeatNs() (backend nanoseconds; UINT64_MAX with no key held) to call
// DeliverKeyRepeats(), which queues every repeat due by now and says whether there was one.
uint64_t NextKeyRepeatNs();
// The same as a time from now (0: due now; UINT64_MAX: none), for a backend on its own clock.
uint64_t NsUntilNextKeyRepeat();
bool DeliverKeyRepeats();

}  // namespace platform
