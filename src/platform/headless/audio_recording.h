// The bench's sound: the tone generator rendered in virtual time into a 48 kHz recording.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform::bench {

class AudioRecording {
 public:
  static constexpr int kRate_hz = 48000;
  // By default at most 30 virtual minutes are kept (about 165 MiB); later sound is rendered and
  // dropped.
  static constexpr uint64_t kMaxSamples = uint64_t{30} * 60 * kRate_hz;

  // The number of whole samples that fit in `ns` of virtual time, without rounding drift.
  static constexpr uint64_t SamplesAt(uint64_t ns) {
    return ns / 1'000'000'000 * kRate_hz + ns % 1'000'000'000 * kRate_hz / 1'000'000'000;
  }

  explicit AudioRecording(uint64_t max_samples = kMaxSamples) : max_samples_(max_samples) {}

  // Renders `source` from now on; the time before it is silence.
  void Open(AudioSource* source) { source_ = source; }
  bool IsOpen() const { return source_ != nullptr; }

  // Virtual time moved on to `now_ns`: renders the samples that became due.
  void AdvanceTo(uint64_t now_ns);

  const std::vector<int16_t>& Samples() const { return samples_; }
  double Seconds() const { return static_cast<double>(samples_.size()) / kRate_hz; }

  // Writes the recording as a mono 16-bit PCM WAV file (see the free WriteWav).
  bool WriteWav(const std::string& path, std::string* error = nullptr) const;

 private:
  uint64_t max_samples_;
  AudioSource* source_ = nullptr;
  uint64_t due_ = 0;  // samples of virtual time accounted for so far
  std::vector<int16_t> samples_;
  std::array<float, 1024> buffer_{};
};

// Writes mono 16-bit PCM samples (none: an empty WAV) through a temporary file beside `path`
// (see ReplaceFile); false, with `path` as it was and the cause in `error`, when that fails.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate_hz,
              std::string* error = nullptr);

}  // namespace platform::bench
