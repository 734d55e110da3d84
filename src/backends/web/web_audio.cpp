// The browser backend's sound: the tone generator rendered up to the program's clock and fed to
// the page's audio output.
#include <algorithm>
#include <cstring>

#include "backends/web/web_backend.h"
#include "backends/web/web_glue.h"

namespace platform::web {

void AudioFeed::RenderTo(uint64_t now_ns, uint64_t real_ns) {
  if (closed_) return;
  if (!rate_known_) {
    const int rate = vorkat_web_audio_rate();
    if (rate > 0) {
      rate_known_ = true;
      if (rate != rate_hz_) {
        // Asked for 48 kHz but given another rate: go on at that one from the same time.
        rate_hz_ = rate;
        due_ = SamplesAt(now_ns, static_cast<uint64_t>(rate_hz_));
      }
    }
  }
  const uint64_t target = SamplesAt(now_ns, static_cast<uint64_t>(rate_hz_));
  if (!source_) {
    due_ = std::max(due_, target);  // nothing opened yet: the time passes in silence
    return;
  }
  while (due_ < target) {
    const int frames = static_cast<int>(std::min<uint64_t>(target - due_, kChunk));
    // Rendered whether or not anything plays it, so that the generator keeps its time.
    source_->Render(buffer_.data(), frames, rate_hz_);
    due_ += static_cast<uint64_t>(frames);
    const bool silent =
        std::all_of(buffer_.begin(), buffer_.begin() + frames, [](float v) { return v == 0.0f; });
    if (silent) {
      silent_run_ += static_cast<uint64_t>(frames);
    } else {
      silent_run_ = 0;
      if (!active_ && rate_known_) {
        active_ = true;
        staged_count_ = 0;
        vorkat_web_audio_activate(1);
      }
    }
    if (active_) Stage(buffer_.data(), frames);
  }
  if (active_ && silent_run_ >= static_cast<uint64_t>(kIdleAfter_s * rate_hz_)) {
    Flush(real_ns);
    active_ = false;
    vorkat_web_audio_activate(0);
  } else if (active_ && staged_count_ >= kSendSamples) {
    Flush(real_ns);
  }
}

void AudioFeed::Stage(const float* samples, int count) {
  if (count >= kMaxStaged) {
    // More than the buffer may hold came due at once (the page was held up): only the newest
    // part is played; the rest is late and dropped.
    std::memcpy(staged_.data(), samples + (count - kMaxStaged), sizeof(float) * kMaxStaged);
    staged_count_ = kMaxStaged;
    return;
  }
  if (staged_count_ + count > kMaxStaged) {
    const int drop = staged_count_ + count - kMaxStaged;
    std::memmove(staged_.data(), staged_.data() + drop,
                 sizeof(float) * static_cast<size_t>(staged_count_ - drop));
    staged_count_ -= drop;
  }
  std::memcpy(staged_.data() + staged_count_, samples, sizeof(float) * static_cast<size_t>(count));
  staged_count_ += count;
}

void AudioFeed::Flush(uint64_t real_ns) {
  if (staged_count_ == 0) return;
  // The staged samples end at due_; those past the sample count of real time lie ahead of it.
  const auto real = static_cast<int64_t>(SamplesAt(real_ns, static_cast<uint64_t>(rate_hz_)));
  const auto ahead = static_cast<int64_t>(due_) - real;
  vorkat_web_audio_push(staged_.data(), staged_count_,
                        static_cast<int>(std::clamp<int64_t>(ahead, -kMaxStaged, kMaxStaged)));
  staged_count_ = 0;
}

void AudioFeed::Close() {
  if (closed_) return;
  closed_ = true;
  if (active_) vorkat_web_audio_activate(0);
  active_ = false;
}

}  // namespace platform::web
