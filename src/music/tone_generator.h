// The tone generator: a queue of timed tone entries played on the tick clock, the waiting-note
// count and the low-queue event with its delivery states.
#pragma once

#include <cstdint>
#include <vector>

namespace music {

// The speaker's timer clock and the music tick: 1193180 / 2048 ticks per second.
constexpr uint32_t kTimerClockHz = 1193180;
constexpr uint32_t kTickDivisor = 2048;
constexpr int kQueueCapacity = 38;

enum class EntryKind : uint8_t { Note, Gap };

// One queued sound; frequency 0 is silence. Notes and rests are of kind Note, the silent tail
// that articulation adds after a tone is of kind Gap.
struct ToneEntry {
  EntryKind kind = EntryKind::Note;
  uint16_t durationTicks = 0;
  uint16_t frequencyHz = 0;
  friend bool operator==(const ToneEntry&, const ToneEntry&) = default;
};

enum class MusicEvents : uint8_t { On, Suspended, Off };
using LowQueueHandler = void (*)();

// ---- Program side (the only producer) ----

// Appends one entry; false when the queue is full. The generator is not started here.
bool TryQueueEntry(const ToneEntry& entry);
// Starts the tick clock if anything is queued.
void StartGenerator();
// True from StartGenerator until the last entry has finished and the queue is empty.
bool GeneratorRunning();
// Ticks the generator's clock has made so far; it advances only while the backend renders.
uint64_t GeneratorTicks();
// GeneratorRunning, unless the backend has not advanced the tick clock for a second of its
// time (nothing renders the sound): what Beep waits for, so that it can never hang.
bool GeneratorPlaying();
// Waiting notes: entries of kind Note that have not started sounding. The argument is ignored.
int16_t QueuedNotes(int which = 0);
int QueuedEntryCount();
// A copy of the entries not yet started, oldest first (for inspection).
std::vector<ToneEntry> QueuedEntries();
// Tick side: true when the generator is stopped and no bell sounds or is asked for, so that
// its ticks give silence until the program queues something.
bool GeneratorSilent();
// Program side: ticks until the tick side raises the low-queue event with the entries queued
// now (UINT32_MAX when it will not, or delivery is Off).
uint32_t TicksUntilLowQueue();
// Ticks left of the sounding entry (0 when idle).
uint32_t SoundingTicksLeft();
// Stops the generator and empties the queue; raises nothing, a pending event stays pending.
void StopAndClear();
// Sounds the short bell tone through the same output; it is not a queued note.
void Bell();
// True from Bell until its quarter second has sounded.
bool BellSounding();

// Threshold 1..32 and handler; a threshold out of range is reported and changes nothing.
bool SetLowQueueHandler(int threshold, LowQueueHandler handler);
void SetMusicEvents(MusicEvents state);
MusicEvents CurrentMusicEvents();
const char* MusicEventsName(MusicEvents state);
// The event has been raised and not yet delivered (remembered while Suspended).
bool EventPending();
// Raised while delivery is On: the next safe point runs the handler.
bool EventDeliverable();
// Remembers an event as if the generator had raised it (ignored while delivery is Off).
void RememberEvent();
// The safe-point work: runs the handler on the program's thread when an event is pending and
// delivery is On. Delivery is Suspended while the handler runs.
void DeliverLowQueueEvent();

// Puts the queue, the counters and the events back to their start-up state. Only while no
// audio thread is rendering.
void ResetToneGenerator();

// ---- Tick side (the only consumer; never blocks, locks or allocates) ----

// Advances the generator by one tick and returns the frequency the speaker sounds now
// (0 for silence).
uint16_t ToneTick();

}  // namespace music
