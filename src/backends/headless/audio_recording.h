// The bench's sound: the tone generator's notes recorded in virtual time, synthesised on demand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "present/shared.h"

namespace platform::bench {

// One run of ticks at one frequency, counted in ticks since the source opened.
struct ToneEvent {
  uint32_t startTick = 0;
  uint32_t lengthTicks = 0;
  uint16_t frequency_hz = 0;
  friend bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

// While virtual time advances only the tone generator's tick rule runs; what the speaker
// sounded is kept as note events. A WAV is synthesised from them only when asked for, by a
// playback voice of the same synthesiser, so it holds sample for sample what Render would have
// produced at 48 kHz.
class AudioRecording : private TickSink {
 public:
  static constexpr int kRate_hz = 48000;
  // At most 30 virtual minutes are kept (from the start of the bench, silence included); the
  // generator still runs after that, unrecorded.
  static constexpr uint64_t kMaxSamples = uint64_t{30} * 60 * kRate_hz;

  // The number of whole samples that fit in `ns` of virtual time, without rounding drift.
  static constexpr uint64_t SamplesAt(uint64_t ns) { return platform::SamplesAt(ns, kRate_hz); }

  explicit AudioRecording(uint64_t max_samples = kMaxSamples) : max_samples_(max_samples) {}

  // Drives `source` from now on; the time before it is silence.
  void Open(AudioSource* source);
  bool IsOpen() const { return source_ != nullptr; }

  // Virtual time moved on to `now_ns`: runs the generator through the samples that became due.
  void AdvanceTo(uint64_t now_ns);

  // The sounding runs recorded so far (silence between them is not stored).
  const std::vector<ToneEvent>& Events() const { return events_; }
  uint64_t SampleCount() const { return std::min(due_, max_samples_); }
  double Seconds() const { return static_cast<double>(SampleCount()) / kRate_hz; }

  // Synthesises samples [first, first + count) of the recording as 16-bit PCM into `out`
  // (resized). Meant for tests; WriteWav streams instead.
  void Synthesise(uint64_t first, uint64_t count, std::vector<int16_t>& out) const;

  // Writes the recording as a mono 16-bit PCM WAV file, whole or not at all (see the free
  // WriteWav); `error` gets the cause of a failure.
  bool WriteWav(const std::string& path, std::string* error = nullptr) const;

 private:
  void OnTick(uint16_t frequency_hz) override;
  // Calls `chunk(samples, count)` for the whole recording in order, `count` samples at a time.
  template <typename Chunk>
  void Play(Chunk&& chunk) const;

  uint64_t max_samples_;
  AudioSource* source_ = nullptr;
  uint64_t due_ = 0;          // samples of virtual time accounted for so far
  uint64_t open_sample_ = 0;  // where the source opened
  uint64_t ticks_ = 0;        // generator ticks since the source opened
  bool recording_ = true;     // ticks within the kept samples are recorded
  std::vector<ToneEvent> events_;
};

// Writes mono 16-bit PCM samples (none: an empty WAV) through a temporary file beside `path`
// (see ReplaceFile); false, with `path` as it was and the cause in `error`, when that fails.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate_hz,
              std::string* error = nullptr);

}  // namespace platform::bench
