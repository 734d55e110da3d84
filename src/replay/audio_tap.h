// The speaker's sound rendered in step with the program's clock, for recording and replay.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "machine/backend.h"
#include "present/shared.h"

namespace platform {

// While a run is recorded or replayed the program's own thread renders the speaker, exactly
// up to the clock it reads, so that the tone generator's state (and with it every music event
// the game sees) follows from the recorded clock alone. The backend gets the tap as its audio
// source: a sound device's thread plays the rendered samples from a ring, a little behind; a
// backend that renders on the program's thread in virtual time (the bench) pulls through the
// tap, up to the limit of its own clock.
class AudioTap final : public AudioSource {
 public:
  static constexpr int kRate_hz = 48000;
  // Whole samples in `ns` of time, without rounding drift (the bench counts the same way).
  static constexpr uint64_t SamplesAt(uint64_t ns) { return platform::SamplesAt(ns, kRate_hz); }

  // `pull_limit` gives, on the program's thread, how many samples the clock allows in all.
  explicit AudioTap(std::function<uint64_t()> pull_limit);

  void SetSource(AudioSource* source) { source_ = source; }
  // Program's thread: renders the source until `samples` have been rendered in all.
  void RenderTo(uint64_t samples);
  // Program's thread: advances the source's tone generator to `samples` in all as RenderTo
  // would, without synthesising the sound (nothing is played for that time).
  void SkipTo(uint64_t samples);
  uint64_t Rendered() const { return rendered_; }
  // From now on the backend renders the source itself (after a replay has handed over).
  void PassThrough();
  // From now on Render plays from the ring on every thread, the program's too: for a backend
  // that takes the sound on the program's thread in real time (the page) while the program
  // renders it at the recorded pace.
  void PlayFromRingOnEveryThread() { program_thread_ = std::thread::id(); }

  void Render(float* out, int frames, int rate_hz) override;
  // A device's thread plays the sound: the program must render it on time.
  bool HasDevice() const { return has_device_.load(std::memory_order_relaxed); }
  // Any thread (the device's callback asks): the source was silent when the program's thread
  // last rendered it, and the ring holds nothing more to hear.
  bool Idle() override;
  // Program's thread, no device pulling: the ring starts afresh with the next sound.
  void DeviceStopped() override;

 private:
  static constexpr uint64_t kRingSize = 1 << 15;  // about 0.68 s
  static constexpr uint64_t kPrebuffer = kRate_hz / 25;
  static constexpr uint64_t kMaxFill = kRate_hz / 4;

  void Push(const float* samples, uint64_t count);
  void PlayFromRing(float* out, int frames, int rate_hz);
  bool Pop(float& sample);

  std::function<uint64_t()> pull_limit_;
  std::thread::id program_thread_;  // none: every caller of Render plays from the ring
  AudioSource* source_ = nullptr;
  uint64_t rendered_ = 0;  // program's thread only
  std::atomic<bool> pass_through_{false};
  std::atomic<bool> has_device_{false};
  // Program's thread: the ring is fed (a device plays it, or is about to). Written there, read
  // by the device's thread too: the end of the last sound written into the ring, and whether
  // the source was silent after the last rendering.
  bool feeding_ = true;
  std::atomic<uint64_t> sound_end_{0};
  std::atomic<bool> source_idle_{false};

  std::array<float, kRingSize> ring_{};
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
  // Consumer side only.
  bool primed_ = false;
  double phase_ = 1.0;
  float previous_ = 0.0f;
  float current_ = 0.0f;
};

}  // namespace platform
