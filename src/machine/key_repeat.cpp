// Held keys and the program's own key repeat.
#include "machine/key_repeat.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "machine/backend.h"
#include "machine/keys.h"
#include "machine/private/reset_parts.h"

namespace platform {

namespace {

// Tracks one held key and works out its repeats from the press time and a running count. HoldKey
// starts the record, a backend's wait asks when the next repeat is due, and DeliverKeyRepeats
// pushes the due repeats into the key queue and advances the count. Releasing the key or changing
// the settings clears the record.
constexpr uint64_t kNone = UINT64_MAX;

KeyRepeatSettings g_settings;

struct HeldKey {
  bool held = false;
  int id = 0;
  std::string key;
  uint64_t pressed_ns = 0;
  uint64_t repeats = 0;  // repeats delivered so far
};
HeldKey g_held;

// Measured from the press, not the last delivery, so late waits don't add up: by default repeat 0
// is due at 500 ms, repeat 1 at about 591.7 ms.
uint64_t RepeatDueNs(const HeldKey& held) {
  const double period_ns = 1e9 / g_settings.rate_hz;
  // Widened before multiplying, since 5000 ms in nanoseconds exceeds 32 bits.
  return held.pressed_ns + uint64_t{g_settings.delay_ms} * 1'000'000 +
         static_cast<uint64_t>(std::llround(static_cast<double>(held.repeats) * period_ns));
}

bool ParseDouble(std::string_view text, double& value) {
  // The locale never matters here: digits, one optional point, more digits.
  if (text.empty() || text.size() > 16) return false;
  std::string copy(text);
  // Keeps out forms strtod would take, such as signs, exponents and "inf".
  for (char c : copy)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  // Rejects "1.2.3", where strtod stops at the second point, and a lone ".".
  return end == copy.c_str() + copy.size();
}

}  // namespace

void SetKeyRepeat(const KeyRepeatSettings& settings) {
  g_settings = settings;
  g_held = {};
}

const KeyRepeatSettings& CurrentKeyRepeat() {
  return g_settings;
}

// A false return leaves `settings` untouched; "off" keeps the delay and rate.
bool ParseKeyRepeat(std::string_view text, KeyRepeatSettings& settings) {
  if (text == "off") {
    settings.on = false;
    return true;
  }
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  double delay_ms = 0, rate_hz = 0;
  if (!ParseDouble(text.substr(0, comma), delay_ms) ||
      !ParseDouble(text.substr(comma + 1), rate_hz))
    return false;
  if (!(delay_ms >= 1 && delay_ms <= 5000 && rate_hz >= 0.5 && rate_hz <= 50)) return false;
  settings.on = true;
  settings.delay_ms = static_cast<uint32_t>(std::lround(delay_ms));
  settings.rate_hz = rate_hz;
  return true;
}

void HoldKey(int id, std::string_view key) {
  if (!g_settings.on || key.empty() || !HasBackend()) return;
  // Replaces any earlier key, whose release then no longer matches the id and stops nothing.
  g_held = {true, id, std::string(key), CurrentBackend().NowNs(), 0};
}

void ReleaseKey(int id) {
  if (g_held.held && g_held.id == id) g_held = {};
}

void ReleaseAllKeys() {
  g_held = {};
}

uint64_t NextKeyRepeatNs() {
  return g_held.held ? RepeatDueNs(g_held) : kNone;
}

uint64_t NsUntilNextKeyRepeat() {
  if (!g_held.held || !HasBackend()) return kNone;
  const uint64_t due = RepeatDueNs(g_held), now = CurrentBackend().NowNs();
  return due > now ? due - now : 0;
}

bool DeliverKeyRepeats() {
  if (!g_held.held || !HasBackend()) return false;
  const uint64_t now_ns = CurrentBackend().NowNs();
  // Like the keyboard's own repeat, the keys enter the queue on time even when the program is
  // busy elsewhere; a full queue drops them.
  bool delivered = false;
  // Catches up after a long wait: 700 ms after a press, the defaults give three repeats (500,
  // 591.7 and 683.5 ms). The count rises even when PushKey drops the key, so the loop ends.
  while (g_held.held && RepeatDueNs(g_held) <= now_ns) {
    PushKey(g_held.key);
    ++g_held.repeats;
    delivered = true;
  }
  return delivered;
}

void ResetKeyRepeat() {
  g_settings = {};
  g_held = {};
}

}  // namespace platform
