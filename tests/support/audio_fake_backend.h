// A test backend with virtual time that renders the audio source as time advances, keeping the
// samples for analysis (48 kHz mono float).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/fake_backend.h"

namespace testing_support {

class AudioFakeBackend : public FakeBackend {
 public:
  static constexpr int kRate_hz = 48000;

  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    FakeBackend::Wait(deadline_ns, wake_on_key);
    RenderUpTo(now_ns_);
  }
  bool OpenAudio(platform::AudioSource* source) override {
    audio_ = source;
    ++opens_;
    return false;
  }

  // Moves virtual time on without a wait (no safe point runs).
  void Advance(uint64_t ns) {
    now_ns_ += ns;
    RenderUpTo(now_ns_);
  }
  // Moves on by whole music ticks: the samples up to the end of the tick `ticks` from now.
  void AdvanceTicks(uint64_t ticks) {
    const uint64_t target_tick = TicksAtSample(samples_done_) + ticks;
    uint64_t target = SampleOfTick(target_tick) + 1;
    now_ns_ = std::max<uint64_t>(now_ns_, (target * 1'000'000'000ull + kRate_hz - 1) / kRate_hz);
    RenderUpTo(now_ns_);
  }

  static uint64_t SamplesAt(uint64_t ns) { return ns * kRate_hz / 1'000'000'000ull; }
  // Ticks that have fallen within the first `samples` samples.
  static uint64_t TicksAtSample(uint64_t samples) {
    return samples * 1193180ull / (2048ull * kRate_hz);
  }
  // The 0-based sample in which tick `tick` (counted from 1) falls.
  static uint64_t SampleOfTick(uint64_t tick) {
    return (tick * 2048ull * kRate_hz + 1193180ull - 1) / 1193180ull - 1;
  }
  static constexpr double kSamplesPerTick = 2048.0 * kRate_hz / 1193180.0;

  void RenderUpTo(uint64_t ns) {
    if (!audio_) return;
    const uint64_t due = SamplesAt(ns);
    while (samples_done_ < due) {
      const int frames = static_cast<int>(std::min<uint64_t>(buffer_.size(), due - samples_done_));
      audio_->Render(buffer_.data(), frames, kRate_hz);
      samples_.insert(samples_.end(), buffer_.begin(), buffer_.begin() + frames);
      samples_done_ += static_cast<uint64_t>(frames);
    }
  }

  int opens_ = 0;
  uint64_t samples_done_ = 0;
  std::vector<float> samples_;
  std::array<float, 512> buffer_{};
};

// A stretch of sound in a recording, in samples [begin, end).
struct Segment {
  size_t begin = 0;
  size_t end = 0;
  size_t Length() const { return end - begin; }
};

// The sounding stretches: samples above `threshold`, joined over quiet runs shorter than
// `join` samples (the zero crossings inside a wave).
inline std::vector<Segment> SoundSegments(const std::vector<float>& s, size_t from = 0,
                                          float threshold = 0.01f, size_t join = 40) {
  std::vector<Segment> segments;
  for (size_t i = from; i < s.size(); ++i) {
    if (std::fabs(s[i]) < threshold) continue;
    if (!segments.empty() && i - segments.back().end < join) {
      segments.back().end = i + 1;
    } else {
      segments.push_back({i, i + 1});
    }
  }
  return segments;
}

// The frequency of the stretch [begin, end) measured by its upward zero crossings.
inline double ZeroCrossingHz(const std::vector<float>& s, size_t begin, size_t end, int rate_hz) {
  size_t first = 0, last = 0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * static_cast<double>(rate_hz) / static_cast<double>(last - first);
}

}  // namespace testing_support
