// Keyboard queue, the tick clock, the pacing waits and the blocking key services.
#include "machine/clock.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>

#include "machine/backend.h"
#include "machine/display.h"
#include "machine/gamepad.h"
#include "machine/key_repeat.h"
#include "machine/private/display_state.h"
#include "machine/private/reset_parts.h"
#include "machine/window_events.h"

namespace platform {

namespace {

struct QueuedKey {
  std::string key;
  uint64_t deliveredNs = 0;  // 0: not stamped
  bool heldUp = false;       // a wait that reads no keys passed while it was queued
};
struct ReadStamp {
  uint64_t deliveredNs;
  bool heldUp;
};
std::deque<QueuedKey> g_keys;
std::deque<std::string> g_typed;  // typed keys waiting for room in g_keys
std::vector<ReadStamp> g_read_stamps;
int g_blocking_depth = 0;
SafePointHandler g_safe_point_handler = nullptr;
ToneGeneratorHooks g_tone_hooks;
KeyFilter g_key_filter = nullptr;
uint64_t g_last_pass_ns = 0;
PassesCountHandler g_passes_count = nullptr;
int g_frame_passes = 0;

constexpr uint64_t kNoDeadline = UINT64_MAX;

// Clock ticks since start: the timer counts at 1193180 Hz and ticks every 65536 counts. The
// arithmetic is split into whole seconds and the rest so that it stays exact without overflow.
constexpr uint64_t kTimerHz = 1193180;
constexpr uint64_t kCountsPerTick = 65536;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr uint64_t kMusicTickCounts = 2048;  // timer counts per tick of the tone generator

uint64_t TicksAt(uint64_t ns) {
  uint64_t counts = ns / kNsPerSecond * kTimerHz + ns % kNsPerSecond * kTimerHz / kNsPerSecond;
  return counts / kCountsPerTick;
}

// The first instant at which `ticks` ticks have passed.
uint64_t TickStartNs(uint64_t ticks) {
  uint64_t counts = ticks * kCountsPerTick;
  uint64_t rest = counts % kTimerHz;
  return counts / kTimerHz * kNsPerSecond + (rest * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

// Sleeps in the backend; wakes on a key (or a close request) only when none is queued yet, so
// that a loop which leaves keys in the queue never turns into a busy loop. (The backend
// delivers a held key's repeats in its waits, as it delivers every other key.)
void BackendWait(uint64_t deadline_ns, bool wake_on_key) {
  CurrentBackend().Wait(deadline_ns, wake_on_key && g_keys.empty() && !ClosePending());
}

// Takes the first queued key (there must be one), keeping its stamp for the latency figures.
// A waiting typed key takes its place in the backend's next wait (DeliverTypedKeys), where
// every key arrives.
std::string PopKey() {
  QueuedKey queued = std::move(g_keys.front());
  g_keys.pop_front();
  if (queued.deliveredNs != 0 && g_read_stamps.size() < kMaxReadStamps)
    g_read_stamps.push_back({queued.deliveredNs, queued.heldUp});
  return std::move(queued.key);
}

// Pops the next key, sleeping until one comes. With `until_close` a close request for the game
// ends the wait too, with no key ("").
std::string NextKeyBlocking(bool until_close) {
  while (g_keys.empty()) {
    if (until_close && ClosePending()) return {};
    BackendWait(kNoDeadline, true);
  }
  return PopKey();
}

struct BlockingScope {
  BlockingScope() { EnterBlockingService(); }
  ~BlockingScope() { LeaveBlockingService(); }
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;
};

// The backend knows while a line is typed (a touch screen shows its keyboard).
struct LineEntryScope {
  LineEntryScope() {
    if (HasBackend()) CurrentBackend().SetLineEntry(true);
  }
  ~LineEntryScope() {
    if (HasBackend()) CurrentBackend().SetLineEntry(false);
  }
  LineEntryScope(const LineEntryScope&) = delete;
  LineEntryScope& operator=(const LineEntryScope&) = delete;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of a typed line, or nullopt when it must be typed again (a comma outside quotes).
std::optional<std::string> LineValue(std::string_view typed) {
  std::string_view s = Trim(typed);
  if (!s.empty() && s.front() == '"') {
    size_t close = s.find('"', 1);
    if (close == std::string_view::npos) return std::string(s.substr(1));
    std::string_view rest = Trim(s.substr(close + 1));
    if (!rest.empty()) return std::nullopt;  // text after the closing quote
    return std::string(s.substr(1, close - 1));
  }
  if (s.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(s);
}

// Blanks the cell of the last typed character and puts the cursor there. After a character in
// the last column the cursor still stands in that column (waiting to wrap); after a wrap the
// character lies at the end of the row above.
void EraseLastTyped() {
  const DisplayState& st = DisplayStateRef();
  int row = st.textRow;
  int col = st.textCol;
  if (!st.pendingWrap) {
    if (col > 1) {
      --col;
    } else if (row > 1) {
      --row;
      col = TextColsOf(st.screen.mode);
    } else {
      return;
    }
  }
  SetTextCursor(row, col);
  Print(" ", PrintEnd::Stay);
  SetTextCursor(row, col);
}

}  // namespace

// ---- Keyboard ----

bool PushKey(std::string_view key, uint64_t delivered_ns) {
  if (key.empty() || (g_key_filter && !g_key_filter(key))) return false;
  if (IsWindowEvent(key)) {
    ApplyWindowEvent(key);
    return false;
  }
  if (g_keys.size() >= kKeyQueueCapacity) return false;
  g_keys.push_back({std::string(key), delivered_ns, false});
  return true;
}

void PushChar(char c, uint64_t delivered_ns) {
  PushKey(std::string_view(&c, 1), delivered_ns);
}

void PushExtended(int scan_code, uint64_t delivered_ns) {
  const char key[2] = {'\0', static_cast<char>(scan_code)};
  if (IsWindowEvent(std::string_view(key, 2))) return;  // no key has these codes
  PushKey(std::string_view(key, 2), delivered_ns);
}

int QueuedKeys() {
  return static_cast<int>(g_keys.size());
}

std::vector<std::string> QueuedKeyTexts() {
  std::vector<std::string> keys;
  for (const QueuedKey& queued : g_keys) keys.push_back(queued.key);
  return keys;
}

void TypeKey(std::string_view key) {
  if (key.empty()) return;
  // A typed key enters the queue as every other key does, through the key filter.
  if (g_typed.empty() && g_keys.size() < kKeyQueueCapacity) {
    PushKey(key);
  } else {
    g_typed.emplace_back(key);
  }
}

void DeliverTypedKeys() {
  while (!g_typed.empty() && g_keys.size() < kKeyQueueCapacity) {
    const std::string key = std::move(g_typed.front());
    g_typed.pop_front();
    PushKey(key);
  }
}

int TypedKeysWaiting() {
  return static_cast<int>(g_typed.size());
}

void ClearKeys() {
  g_keys.clear();
  g_typed.clear();
}

void TakeReadKeyStamps(std::vector<uint64_t>& awaited, std::vector<uint64_t>& held) {
  for (const ReadStamp& stamp : g_read_stamps)
    (stamp.heldUp ? held : awaited).push_back(stamp.deliveredNs);
  g_read_stamps.clear();
}

void NoteKeylessWait() {
  for (QueuedKey& queued : g_keys) queued.heldUp = true;
}

void SetKeyFilter(KeyFilter filter) {
  g_key_filter = filter;
}

std::string KeyPoll() {
  if (g_keys.empty()) return {};
  return PopKey();
}

char WaitKey() {
  BlockingScope blocking;
  std::string key = NextKeyBlocking(true);
  return key.size() == 1 ? key[0] : '\0';
}

std::string ReadLine(std::string_view prompt) {
  BlockingScope blocking;
  LineEntryScope entry;
  // A pad's buttons confirm the line here; the place before comes back with the line.
  struct PromptPlace {
    ButtonPlace before = CurrentButtonPlace();
    PromptPlace() { SetButtonPlace(ButtonPlace::Prompt); }
    ~PromptPlace() { SetButtonPlace(before); }
    PromptPlace(const PromptPlace&) = delete;
    PromptPlace& operator=(const PromptPlace&) = delete;
  } prompt_place;
  constexpr size_t kMaxLength = 255;
  for (;;) {
    Print(prompt, PrintEnd::Stay);
    std::string typed;
    for (;;) {
      std::string key = NextKeyBlocking(false);
      if (key.size() != 1) continue;  // cursor and function keys do nothing here
      char c = key[0];
      if (c == '\r') break;
      if (c == '\b') {
        if (typed.empty()) continue;
        typed.pop_back();
        EraseLastTyped();
        continue;
      }
      if (static_cast<unsigned char>(c) < 32 || typed.size() >= kMaxLength) continue;
      typed.push_back(c);
      Print(std::string_view(&c, 1), PrintEnd::Stay);
    }
    Print("", PrintEnd::NewLine);
    if (auto value = LineValue(typed)) return *value;
    Print("Redo from start", PrintEnd::NewLine);
  }
}

// ---- Time ----

float Clock() {
  Backend& backend = CurrentBackend();
  double seconds = backend.StartSecondsSinceMidnight() +
                   static_cast<double>(TicksAt(backend.NowNs())) * kTickSeconds;
  // The clock is read in hundredths of a second.
  return static_cast<float>(std::floor(seconds * 100.0 + 1e-7) / 100.0);
}

double ElapsedSeconds() {
  return static_cast<double>(CurrentBackend().NowNs()) / 1e9;
}

void SleepOrKey(double seconds) {
  BlockingScope blocking;
  Backend& backend = CurrentBackend();
  long ticks = 18L * static_cast<long>(seconds) + RoundEvenLong(seconds / 5.0);
  if (ticks < 0) ticks = 0;
  uint64_t deadline = TickStartNs(TicksAt(backend.NowNs()) + static_cast<uint64_t>(ticks));
  while (g_keys.empty() && backend.NowNs() < deadline) {
    if (g_tone_hooks.eventRaised && g_tone_hooks.eventRaised()) break;  // music wants notes
    BackendWait(deadline, true);
  }
}

void WaitTick() {
  NoteKeylessWait();
  SafePoint();
  Backend& backend = CurrentBackend();
  BackendWait(TickStartNs(TicksAt(backend.NowNs()) + 1), true);
}

void PacePass(double interval_s) {
  SafePoint();
  Backend& backend = CurrentBackend();
  uint64_t now = backend.NowNs();
  uint64_t interval_ns = static_cast<uint64_t>(std::max(0.0, interval_s) * 1e9);
  uint64_t deadline = std::max(now, g_last_pass_ns + interval_ns);
  if (!(g_passes_count && g_passes_count())) {
    // Until the clock's next tick a pass sees the same time; only a key or the music's event
    // can make it differ.
    uint64_t idle_until = TickStartNs(TicksAt(now) + 1);
    if (g_tone_hooks.ticksUntilEvent) {
      const uint32_t ticks = g_tone_hooks.ticksUntilEvent();
      if (ticks != UINT32_MAX) {
        const uint64_t event_ns =
            now + (uint64_t{ticks} * kMusicTickCounts * kNsPerSecond + kTimerHz - 1) / kTimerHz;
        idle_until = std::min(idle_until, event_ns);
      }
    }
    if (g_tone_hooks.eventRaised && g_tone_hooks.eventRaised()) idle_until = deadline;
    if (idle_until > deadline) backend.SetIdleUntil(idle_until);
  }
  BackendWait(deadline, true);
  g_last_pass_ns = std::max(deadline, g_last_pass_ns);
  if (backend.NowNs() < deadline) g_last_pass_ns = backend.NowNs();  // woken early by a key
}

void PaceFrame(int passes_per_frame) {
  if (++g_frame_passes >= std::max(1, passes_per_frame)) {
    g_frame_passes = 0;
    WaitRetrace();
  } else {
    SafePoint();
  }
}

void SafePoint() {
  if (g_blocking_depth == 0 && g_safe_point_handler) g_safe_point_handler();
}

void EnterBlockingService() {
  ++g_blocking_depth;
}

void LeaveBlockingService() {
  if (g_blocking_depth > 0) --g_blocking_depth;
}

void SetSafePointHandler(SafePointHandler handler) {
  g_safe_point_handler = handler;
}

void SetPassesCountHandler(PassesCountHandler handler) {
  g_passes_count = handler;
}

void SetToneGeneratorHooks(const ToneGeneratorHooks& hooks) {
  g_tone_hooks = hooks;
}

const ToneGeneratorHooks& GetToneGeneratorHooks() {
  return g_tone_hooks;
}

void ResetKeysAndPacing() {
  g_keys.clear();
  g_typed.clear();
  g_read_stamps.clear();
  g_blocking_depth = 0;
  g_safe_point_handler = nullptr;
  g_tone_hooks = {};
  g_key_filter = nullptr;
  g_last_pass_ns = 0;
  g_frame_passes = 0;
}

}  // namespace platform
