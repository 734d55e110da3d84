// The tone queue (a lock-free single-producer ring), the tick rule and the low-queue event.
#include "music/tone_generator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "machine/backend.h"
#include "machine/failure.h"

namespace music {

namespace {

// The bell: 800 Hz for a quarter of a second of ticks.
constexpr uint16_t kBellHz = 800;
constexpr uint32_t kBellTicks = 146;

// Entries live in a ring of 64 slots of which at most kQueueCapacity are in use, so a slot is
// never rewritten while the tick side may still take it. Each slot holds one packed entry:
// bits 0..15 the duration, 16..31 the frequency, bit 32 set for kind Note.
constexpr uint64_t kRingSize = 64;
std::atomic<uint64_t> g_slots[kRingSize];
// Monotonic entry counters. The program advances g_write; the tick side advances g_read with a
// compare-and-swap, and StopAndClear moves it to g_write the same way.
std::atomic<uint64_t> g_read{0};
std::atomic<uint64_t> g_write{0};
std::atomic<bool> g_running{false};
// Bumped by StopAndClear so that the tick side drops its sounding entry.
std::atomic<uint32_t> g_clear_epoch{0};
std::atomic<uint32_t> g_bell_requests{0};
std::atomic<uint32_t> g_bell_sounded{0};  // the requests whose quarter second has sounded
// The tick count BellSounding saw last, and when it changed (program thread only).
uint64_t g_bell_tick_count = UINT64_MAX;
uint64_t g_bell_tick_change_ns = 0;
constexpr uint64_t kUndrivenBellNs = 100'000'000;
std::atomic<uint32_t> g_ticks_left_seen{0};
std::atomic<uint64_t> g_tick_count{0};

std::atomic<MusicEvents> g_events{MusicEvents::Off};
std::atomic<int> g_threshold{1};
std::atomic<bool> g_raised{false};

// Program thread only.
constexpr uint64_t kUndrivenNs = 1'000'000'000;
uint64_t g_last_tick_count = UINT64_MAX;
uint64_t g_last_tick_change_ns = 0;
LowQueueHandler g_handler = nullptr;
bool g_in_handler = false;
bool g_handler_set_events = false;

// Tick side only.
struct TickState {
  uint32_t ticksLeft = 0;
  uint16_t toneHz = 0;
  uint32_t seenEpoch = 0;
  uint32_t seenBell = 0;
  uint32_t bellTicksLeft = 0;
};
TickState g_tick;

uint64_t Pack(const ToneEntry& e) {
  return uint64_t{e.durationTicks} | uint64_t{e.frequencyHz} << 16 |
         (e.kind == EntryKind::Note ? uint64_t{1} << 32 : 0);
}

bool IsNote(uint64_t packed) {
  return (packed >> 32 & 1) != 0;
}

ToneEntry Unpack(uint64_t packed) {
  return {IsNote(packed) ? EntryKind::Note : EntryKind::Gap, static_cast<uint16_t>(packed & 0xffff),
          static_cast<uint16_t>(packed >> 16 & 0xffff)};
}

std::atomic<uint64_t>& SlotAt(uint64_t index) {
  return g_slots[index % kRingSize];
}

int NotesBetween(uint64_t from, uint64_t to) {
  int notes = 0;
  for (uint64_t i = from; i != to; ++i) notes += IsNote(SlotAt(i).load(std::memory_order_relaxed));
  return notes;
}

// Takes the next entry; false when the queue is empty (the generator then stops).
bool TakeEntry(TickState& t) {
  for (;;) {
    uint64_t r = g_read.load();
    uint64_t w = g_write.load();
    if (r == w) {
      g_running.store(false);
      // An entry published meanwhile is played at once rather than stranded.
      if (g_read.load() == g_write.load()) return false;
      g_running.store(true);
      continue;
    }
    const uint64_t packed = SlotAt(r).load(std::memory_order_relaxed);
    const int waiting = NotesBetween(r, w);
    if (!g_read.compare_exchange_strong(r, r + 1)) continue;  // cleared meanwhile
    if (IsNote(packed) && g_events.load() != MusicEvents::Off && waiting == g_threshold.load()) {
      g_raised.store(true);
    }
    const ToneEntry entry = Unpack(packed);
    t.ticksLeft = entry.durationTicks;
    t.toneHz = entry.frequencyHz;
    return true;
  }
}

void StepMusic(TickState& t) {
  const uint32_t epoch = g_clear_epoch.load(std::memory_order_acquire);
  if (epoch != t.seenEpoch) {
    t.seenEpoch = epoch;
    t.ticksLeft = 0;
    t.toneHz = 0;
  }
  if (!g_running.load()) {
    t.ticksLeft = 0;
    t.toneHz = 0;
    return;
  }
  if (t.ticksLeft > 0 && --t.ticksLeft > 0) return;
  if (!TakeEntry(t)) t.toneHz = 0;
}

}  // namespace

// ---- Program side ----

bool TryQueueEntry(const ToneEntry& entry) {
  const uint64_t w = g_write.load(std::memory_order_relaxed);
  if (w - g_read.load() >= kQueueCapacity) return false;
  SlotAt(w).store(Pack(entry), std::memory_order_relaxed);
  g_write.store(w + 1);
  return true;
}

void StartGenerator() {
  if (g_read.load() != g_write.load()) g_running.store(true);
}

bool GeneratorRunning() {
  return g_running.load();
}

uint64_t GeneratorTicks() {
  return g_tick_count.load(std::memory_order_relaxed);
}

bool GeneratorPlaying() {
  if (!g_running.load() || !platform::HasBackend()) return false;
  const uint64_t now = platform::CurrentBackend().NowNs();
  const uint64_t ticks = GeneratorTicks();
  if (ticks != g_last_tick_count) {
    g_last_tick_count = ticks;
    g_last_tick_change_ns = now;
    return true;
  }
  return now - g_last_tick_change_ns < kUndrivenNs;
}

int16_t QueuedNotes(int /*which*/) {
  return static_cast<int16_t>(NotesBetween(g_read.load(), g_write.load()));
}

int QueuedEntryCount() {
  return static_cast<int>(g_write.load() - g_read.load());
}

std::vector<ToneEntry> QueuedEntries() {
  std::vector<ToneEntry> entries;
  const uint64_t w = g_write.load();
  for (uint64_t i = g_read.load(); i != w; ++i) {
    entries.push_back(Unpack(SlotAt(i).load(std::memory_order_relaxed)));
  }
  return entries;
}

bool GeneratorSilent() {
  return !g_running.load() && g_tick.bellTicksLeft == 0 &&
         g_bell_requests.load(std::memory_order_acquire) == g_tick.seenBell;
}

uint32_t TicksUntilLowQueue() {
  if (g_events.load() == MusicEvents::Off || !g_running.load()) return UINT32_MAX;
  const uint64_t w = g_write.load();
  const uint64_t r = g_read.load();
  const int threshold = g_threshold.load();
  // The sounding entry plays out first; then each entry in turn is taken.
  uint64_t ticks = g_ticks_left_seen.load(std::memory_order_relaxed);
  int waiting = NotesBetween(r, w);
  for (uint64_t i = r; i != w; ++i) {
    const uint64_t packed = SlotAt(i).load(std::memory_order_relaxed);
    if (IsNote(packed)) {
      if (waiting == threshold)
        return static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX - 1));
      --waiting;
    }
    ticks += packed & 0xffff;
  }
  return UINT32_MAX;
}

uint32_t SoundingTicksLeft() {
  return g_running.load() ? g_ticks_left_seen.load(std::memory_order_relaxed) : 0;
}

void StopAndClear() {
  g_running.store(false);
  g_clear_epoch.fetch_add(1, std::memory_order_release);
  const uint64_t w = g_write.load();
  uint64_t r = g_read.load();
  while (r != w && !g_read.compare_exchange_weak(r, w)) {
  }
  g_ticks_left_seen.store(0, std::memory_order_relaxed);
}

void Bell() {
  g_bell_requests.fetch_add(1, std::memory_order_release);
}

bool BellSounding() {
  if (g_bell_requests.load(std::memory_order_acquire) ==
      g_bell_sounded.load(std::memory_order_acquire))
    return false;
  // As GeneratorPlaying: a generator whose ticks do not advance never ends the bell.
  if (!platform::HasBackend()) return false;
  const uint64_t now = platform::CurrentBackend().NowNs();
  const uint64_t ticks = GeneratorTicks();
  if (ticks != g_bell_tick_count) {
    g_bell_tick_count = ticks;
    g_bell_tick_change_ns = now;
    return true;
  }
  return now - g_bell_tick_change_ns < kUndrivenBellNs;
}

bool SetLowQueueHandler(int threshold, LowQueueHandler handler) {
  if (threshold < 1 || threshold > 32) {
    platform::ReportFailure("SetLowQueueHandler", "threshold out of range 1..32");
    return false;
  }
  g_threshold.store(threshold);
  g_handler = handler;
  return true;
}

void SetMusicEvents(MusicEvents state) {
  const MusicEvents old = g_events.load();
  if (g_in_handler) g_handler_set_events = true;
  // Switching off forgets a pending event; while Off nothing can be pending, so a flag found
  // when detection starts again is a stale one.
  if (old == MusicEvents::Off || state == MusicEvents::Off) g_raised.store(false);
  g_events.store(state);
  // Once more after the switch: the tick side may have raised it just before it saw Off.
  if (state == MusicEvents::Off) g_raised.store(false);
}

MusicEvents CurrentMusicEvents() {
  return g_events.load();
}

const char* MusicEventsName(MusicEvents state) {
  switch (state) {
    case MusicEvents::On:
      return "On";
    case MusicEvents::Suspended:
      return "Suspended";
    case MusicEvents::Off:
      break;
  }
  return "Off";
}

bool EventPending() {
  return g_raised.load();
}

bool EventDeliverable() {
  return g_events.load() == MusicEvents::On && g_raised.load();
}

void RememberEvent() {
  if (g_events.load() != MusicEvents::Off) g_raised.store(true);
}

void DeliverLowQueueEvent() {
  if (g_in_handler) return;
  while (g_events.load() == MusicEvents::On && g_raised.exchange(false)) {
    if (!g_handler) continue;
    g_events.store(MusicEvents::Suspended);
    g_in_handler = true;
    g_handler_set_events = false;
    g_handler();
    g_in_handler = false;
    // Back to On, unless the handler chose a state of its own.
    if (!g_handler_set_events) g_events.store(MusicEvents::On);
  }
}

void ResetToneGenerator() {
  g_running.store(false);
  g_read.store(0);
  g_write.store(0);
  for (auto& slot : g_slots) slot.store(0, std::memory_order_relaxed);
  g_clear_epoch.store(0);
  g_bell_requests.store(0);
  g_bell_sounded.store(0);
  g_bell_tick_count = UINT64_MAX;
  g_bell_tick_change_ns = 0;
  g_ticks_left_seen.store(0);
  g_tick_count.store(0);
  g_last_tick_count = UINT64_MAX;
  g_last_tick_change_ns = 0;
  g_events.store(MusicEvents::Off);
  g_threshold.store(1);
  g_raised.store(false);
  g_handler = nullptr;
  g_in_handler = false;
  g_handler_set_events = false;
  g_tick = TickState{};
}

// ---- Tick side ----

uint16_t ToneTick() {
  TickState& t = g_tick;
  g_tick_count.fetch_add(1, std::memory_order_relaxed);
  const uint32_t bell = g_bell_requests.load(std::memory_order_acquire);
  if (bell != t.seenBell) {
    t.seenBell = bell;
    t.bellTicksLeft = kBellTicks;
  } else if (t.bellTicksLeft > 0) {
    --t.bellTicksLeft;
    if (t.bellTicksLeft == 0) g_bell_sounded.store(t.seenBell, std::memory_order_release);
  }
  StepMusic(t);
  g_ticks_left_seen.store(t.ticksLeft, std::memory_order_relaxed);
  return t.bellTicksLeft > 0 ? kBellHz : t.toneHz;
}

}  // namespace music
