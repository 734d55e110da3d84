// Runs the tone generator as virtual time advances, keeps its notes, and writes them as a WAV.
#include "backends/headless/audio_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "backends/headless/file_replace.h"

namespace platform::bench {

namespace {

// Samples synthesised and written per step.
constexpr uint64_t kChunkSamples = 48000;
// Samples the generator is advanced by per call (well within an int).
constexpr uint64_t kAdvanceSamples = uint64_t{1} << 24;

int16_t ToPcm(float v) {
  if (!(v > -1.0f)) return -32767;  // also NaN: never let a bad sample through
  if (v >= 1.0f) return 32767;
  return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavHeader(uint64_t samples, int rate_hz) {
  const auto data_bytes = static_cast<uint32_t>(samples * 2);
  const auto rate = static_cast<uint32_t>(rate_hz);
  std::vector<uint8_t> header;
  header.reserve(44);
  for (char c : {'R', 'I', 'F', 'F'}) header.push_back(static_cast<uint8_t>(c));
  PutLe(header, 36 + data_bytes, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) header.push_back(static_cast<uint8_t>(c));
  PutLe(header, 16, 4);        // format chunk size
  PutLe(header, 1, 2);         // PCM
  PutLe(header, 1, 2);         // mono
  PutLe(header, rate, 4);      // sample rate
  PutLe(header, rate * 2, 4);  // bytes per second
  PutLe(header, 2, 2);         // bytes per frame
  PutLe(header, 16, 2);        // bits per sample
  for (char c : {'d', 'a', 't', 'a'}) header.push_back(static_cast<uint8_t>(c));
  PutLe(header, data_bytes, 4);
  return header;
}

// Streams a WAV file of `samples` samples through `put` (which hands over the PCM in chunks),
// whole or not at all: the bytes go to a temporary file beside `path`, renamed over it only when
// complete (see ReplaceFile). Returns "" or the cause of the failure.
template <typename Produce>
std::string WriteWavFile(const std::string& path, uint64_t samples, int rate_hz,
                         Produce&& produce) {
  return ReplaceFile(path, [&](std::FILE* file) {
    const std::vector<uint8_t> header = WavHeader(samples, rate_hz);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<uint8_t> bytes;
    produce([&](const int16_t* pcm, uint64_t count) {
      if (!ok || count == 0) return;  // an empty recording has no body (and no buffer)
      bytes.clear();
      for (uint64_t i = 0; i < count; ++i) PutLe(bytes, static_cast<uint16_t>(pcm[i]), 2);
      ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
    return ok;
  });
}

// The recorded runs as one frequency per tick, silence between and after them.
class RecordedTicks final : public TickSource {
 public:
  explicit RecordedTicks(const std::vector<ToneEvent>& events) : events_(events) {}
  uint16_t NextTick() override {
    const uint64_t tick = tick_++;
    while (next_ < events_.size() &&
           tick >= uint64_t{events_[next_].startTick} + events_[next_].lengthTicks)
      ++next_;
    if (next_ < events_.size() && tick >= events_[next_].startTick)
      return events_[next_].frequency_hz;
    return 0;
  }

 private:
  const std::vector<ToneEvent>& events_;
  size_t next_ = 0;
  uint64_t tick_ = 0;
};

}  // namespace

void AudioRecording::Open(AudioSource* source) {
  if (source_ || !source) return;
  source_ = source;
  open_sample_ = due_;
}

void AudioRecording::AdvanceTo(uint64_t now_ns) {
  const uint64_t target = SamplesAt(now_ns);
  if (!source_) {
    due_ = std::max(due_, target);  // silence before the source opens
    return;
  }
  while (due_ < target) {
    // Up to the end of what is kept with recording, after it without.
    recording_ = due_ < max_samples_;
    const uint64_t end = recording_ ? std::min(target, max_samples_) : target;
    const uint64_t frames = std::min(end - due_, kAdvanceSamples);
    source_->Advance(static_cast<int>(frames), kRate_hz, *this);
    due_ += frames;
  }
}

void AudioRecording::OnTick(uint16_t frequency_hz) {
  const uint64_t tick = ticks_++;
  if (!recording_ || frequency_hz == 0) return;
  if (!events_.empty()) {
    ToneEvent& last = events_.back();
    if (last.frequency_hz == frequency_hz && uint64_t{last.startTick} + last.lengthTicks == tick) {
      ++last.lengthTicks;
      return;
    }
  }
  events_.push_back({static_cast<uint32_t>(tick), 1, frequency_hz});
}

template <typename Chunk>
void AudioRecording::Play(Chunk&& chunk) const {
  const uint64_t total = SampleCount();
  std::vector<int16_t> pcm(kChunkSamples);
  uint64_t at = 0;
  const uint64_t silent = source_ ? std::min(open_sample_, total) : total;
  while (at < silent) {
    const uint64_t n = std::min(kChunkSamples, silent - at);
    std::fill(pcm.begin(), pcm.end(), int16_t{0});
    chunk(pcm.data(), n);
    at += n;
  }
  if (at >= total) return;
  RecordedTicks ticks(events_);
  const std::unique_ptr<AudioSource> player = source_->Playback(ticks);
  std::vector<float> sound(kChunkSamples, 0.0f);
  while (at < total) {
    const uint64_t n = std::min(kChunkSamples, total - at);
    if (player) player->Render(sound.data(), static_cast<int>(n), kRate_hz);
    for (uint64_t i = 0; i < n; ++i) pcm[i] = ToPcm(sound[i]);
    chunk(pcm.data(), n);
    at += n;
  }
}

void AudioRecording::Synthesise(uint64_t first, uint64_t count, std::vector<int16_t>& out) const {
  out.clear();
  uint64_t at = 0;
  Play([&](const int16_t* samples, uint64_t n) {
    const uint64_t from = std::max(first, at), to = std::min(first + count, at + n);
    for (uint64_t i = from; i < to; ++i) out.push_back(samples[i - at]);
    at += n;
  });
}

bool AudioRecording::WriteWav(const std::string& path, std::string* error) const {
  const std::string cause = WriteWavFile(path, SampleCount(), kRate_hz, [&](auto&& put) {
    Play([&](const int16_t* samples, uint64_t n) { put(samples, n); });
  });
  if (error) *error = cause;
  return cause.empty();
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate_hz,
              std::string* error) {
  const std::string cause = WriteWavFile(path, samples.size(), rate_hz,
                                         [&](auto&& put) { put(samples.data(), samples.size()); });
  if (error) *error = cause;
  return cause.empty();
}

}  // namespace platform::bench
