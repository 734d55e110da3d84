// The speaker rendered on the program's thread up to its clock, played from a ring or pulled.
#include "replay/audio_tap.h"

#include <algorithm>

namespace platform {

AudioTap::AudioTap(std::function<uint64_t()> pull_limit)
    : pull_limit_(std::move(pull_limit)), program_thread_(std::this_thread::get_id()) {}

void AudioTap::RenderTo(uint64_t samples) {
  if (pass_through_.load() || !source_) return;
  std::array<float, 1024> buffer;
  while (rendered_ < samples) {
    const auto n = static_cast<int>(std::min<uint64_t>(buffer.size(), samples - rendered_));
    source_->Render(buffer.data(), n, kRate_hz);
    rendered_ += static_cast<uint64_t>(n);
    Push(buffer.data(), static_cast<uint64_t>(n));
  }
}

void AudioTap::SkipTo(uint64_t samples) {
  if (pass_through_.load() || !source_) return;
  struct : TickSink {
    void OnTick(uint16_t) override {}
  } nowhere;
  while (rendered_ < samples) {
    const auto n = static_cast<int>(std::min<uint64_t>(uint64_t{1} << 20, samples - rendered_));
    source_->Advance(n, kRate_hz, nowhere);
    rendered_ += static_cast<uint64_t>(n);
  }
}

void AudioTap::PassThrough() {
  pass_through_.store(true);
}

bool AudioTap::Idle() {
  if (pass_through_.load() || !source_) return false;
  return source_idle_.load(std::memory_order_acquire) &&
         read_.load(std::memory_order_acquire) >= sound_end_.load(std::memory_order_acquire);
}

void AudioTap::DeviceStopped() {
  has_device_.store(false, std::memory_order_relaxed);
  feeding_ = false;
  read_.store(write_.load());
  primed_ = false;
  phase_ = 1.0;
  previous_ = current_ = 0.0f;
}

void AudioTap::Push(const float* samples, uint64_t count) {
  const bool idle = source_->Idle();
  source_idle_.store(idle, std::memory_order_release);
  // While no device plays, the ring takes nothing until the source sounds again.
  if (!feeding_) {
    if (idle) return;
    feeding_ = true;
  }
  const uint64_t w = write_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  // What does not fit is dropped: nothing plays the ring, or the player fell far behind.
  count = std::min(count, kRingSize - (w - r));
  uint64_t sound_end = sound_end_.load(std::memory_order_relaxed);
  for (uint64_t i = 0; i < count; ++i) {
    ring_[(w + i) % kRingSize] = samples[i];
    if (samples[i] != 0.0f) sound_end = w + i + 1;
  }
  write_.store(w + count, std::memory_order_release);
  sound_end_.store(sound_end, std::memory_order_release);
}

bool AudioTap::Pop(float& sample) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return false;
  sample = ring_[r % kRingSize];
  read_.store(r + 1, std::memory_order_release);
  return true;
}

void AudioTap::Render(float* out, int frames, int rate_hz) {
  if (frames <= 0) return;
  if (std::this_thread::get_id() != program_thread_) {
    has_device_.store(true, std::memory_order_relaxed);
    PlayFromRing(out, frames, rate_hz);
    return;
  }
  // A backend rendering in virtual time on the program's thread: render the source directly,
  // but never past the clock, so that the generator stays where the recorded clock puts it.
  std::fill(out, out + frames, 0.0f);
  if (!source_) return;
  if (pass_through_.load()) {
    source_->Render(out, frames, rate_hz);
    return;
  }
  const uint64_t limit = pull_limit_ ? pull_limit_() : rendered_;
  if (limit <= rendered_ || rate_hz != kRate_hz) return;
  const auto n =
      static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames), limit - rendered_));
  source_->Render(out, n, kRate_hz);
  rendered_ += static_cast<uint64_t>(n);
  // A device that stopped in a silence takes up the ring again from here.
  if (!has_device_.load(std::memory_order_relaxed) && !feeding_)
    Push(out, static_cast<uint64_t>(n));
}

void AudioTap::PlayFromRing(float* out, int frames, int rate_hz) {
  const uint64_t available = write_.load(std::memory_order_acquire) - read_.load();
  if (!primed_ && available < kPrebuffer) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  primed_ = true;
  // A device clock a little faster or slower than the program's: keep the delay bounded.
  if (available > kMaxFill) read_.fetch_add(available - kPrebuffer);
  const double step = static_cast<double>(kRate_hz) / std::max(1, rate_hz);
  for (int i = 0; i < frames; ++i) {
    while (phase_ >= 1.0) {
      previous_ = current_;
      if (!Pop(current_)) {
        primed_ = false;  // ran dry: fill up again before playing on
        current_ = 0.0f;
      }
      phase_ -= 1.0;
    }
    out[i] = previous_ + (current_ - previous_) * static_cast<float>(phase_);
    phase_ += step;
  }
}

}  // namespace platform
