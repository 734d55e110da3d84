// The narrow interface every backend (SDL desktop, headless bench, browser) implements; nothing
// else is seen.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Takes the frequency the speaker sounds at each tick of the tone generator (0: silence).
class TickSink {
 public:
  virtual ~TickSink() = default;
  virtual void OnTick(uint16_t frequency_hz) = 0;
};

// Gives the frequencies of a recorded run of ticks, one per call.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint16_t NextTick() = 0;
};

// Produces the speaker's output. Render is called from the backend's audio thread; it must never
// block or allocate. The bench calls Advance from the program's thread as virtual time moves,
// and synthesises its recording later through Playback.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills `frames` mono samples in -1..1 at `rate_hz`, advancing the tone generator by that time.
  virtual void Render(float* out, int frames, int rate_hz) = 0;
  // Advances the tone generator through `frames` samples' time at `rate_hz` exactly as Render
  // would, without synthesising sound: `ticks` gets the frequency of every tick. By default it
  // renders and drops the sound (and reports no ticks).
  virtual void Advance(int frames, int rate_hz, TickSink& ticks);
  // A synthesiser in its start-up state that sounds `ticks` (which must outlive it) instead of
  // the tone generator: its Render gives sample for sample what this source renders for the
  // same ticks. nullptr (the default) when this source cannot play ticks back.
  virtual std::unique_ptr<AudioSource> Playback(TickSource& ticks) const;
  // True when rendering gives only silence until the program's thread queues something new
  // (no tone waits or sounds). Called on the thread that renders the source. A backend may
  // then stop its sound stream and advance the source on the program's clock instead.
  virtual bool Idle() { return false; }
  // The backend's sound device stopped pulling (program's thread, after its last callback).
  virtual void DeviceStopped() {}
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Monotonic time since the program started, in nanoseconds (virtual in the bench).
  virtual uint64_t NowNs() = 0;

  // Local time of day at start-up, in seconds since midnight.
  virtual double StartSecondsSinceMidnight() = 0;

  // Sleeps until NowNs() >= deadline_ns, or until a key event has been delivered through
  // PushKey() when wake_on_key is set. While it waits it handles window events and presents the
  // screen (GetScreen()) when it changed, at most once per display refresh. Window close and
  // termination signals end the program from here through EndProgram(0).
  virtual void Wait(uint64_t deadline_ns, bool wake_on_key) = 0;

  // Starts pulling sound from `source`. Returns false when no output is available; the backend
  // must then still drive the source in time (silently), so that the generator's state advances
  // exactly as with sound.
  virtual bool OpenAudio(AudioSource* source) = 0;

  // Runs the user's interactive shell in the controlling terminal and waits for it. Returns
  // false, starting nothing, when there is no terminal to run it in.
  virtual bool RunInteractiveShell() = 0;

  // Nothing the program does before `ns` depends on the time, only on keys: the next Wait may
  // sleep on until then (still waking for a key) even when its deadline comes earlier, and
  // then return later than its deadline. A backend that keeps to every deadline ignores it.
  virtual void SetIdleUntil(uint64_t /*ns*/) {}

  // Called once just before the process exits with `status`.
  virtual void Shutdown(int status) = 0;

  // Bracket the program's re-read, change and rewrite of a lasting file (the highscore table),
  // never a wait for the player: other instances of the program sharing the file are kept out
  // from the read to the saved write. A backend whose files live in a store shared with other
  // instances also brings the file up to date before the read. By default an advisory lock on a
  // lock file beside the file (LockFileForUpdate). The program calls EndFileUpdate after every
  // BeginFileUpdate, whatever became of the read and the write.
  virtual void BeginFileUpdate(const char* path);
  virtual void EndFileUpdate(const char* path);

  // The program starts (true) or stops (false) reading a typed line (ReadLine): a backend
  // without a keyboard of its own (a touch screen) offers one meanwhile.
  virtual void SetLineEntry(bool /*active*/) {}
};

// The backend in use; set once by main before the program starts.
void SetBackend(Backend* backend);
Backend& CurrentBackend();
bool HasBackend();

}  // namespace platform
