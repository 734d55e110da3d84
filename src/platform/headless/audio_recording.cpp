// Renders the audio source as virtual time advances and writes the recording as a WAV file.
#include "platform/headless/audio_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/headless/file_replace.h"

namespace platform::bench {

namespace {

int16_t ToPcm(float v) {
  if (!(v > -1.0f)) return -32767;  // also NaN: never let a bad sample through
  if (v >= 1.0f) return 32767;
  return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void AudioRecording::AdvanceTo(uint64_t now_ns) {
  const uint64_t target = SamplesAt(now_ns);
  if (!source_ && due_ < target) {
    // Silence before the source opens: no rendering to do, only the recording to fill.
    const uint64_t keep = std::min(target, max_samples_);
    if (samples_.size() < keep) samples_.resize(keep, int16_t{0});
    due_ = target;
    return;
  }
  while (due_ < target) {
    const auto frames = static_cast<int>(std::min<uint64_t>(target - due_, buffer_.size()));
    const auto keep = static_cast<size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(frames), max_samples_ - samples_.size()));
    // Rendered even past the cap, so that the generator keeps its time.
    source_->Render(buffer_.data(), frames, kRate_hz);
    for (size_t i = 0; i < keep; ++i) samples_.push_back(ToPcm(buffer_[i]));
    due_ += static_cast<uint64_t>(frames);
  }
}

bool AudioRecording::WriteWav(const std::string& path, std::string* error) const {
  return bench::WriteWav(path, samples_, kRate_hz, error);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate_hz,
              std::string* error) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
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

  std::vector<uint8_t> body;
  body.reserve(data_bytes);
  for (int16_t s : samples) PutLe(body, static_cast<uint16_t>(s), 2);
  const std::string cause = ReplaceFile(path, [&](std::FILE* f) {
    // An empty recording has no body to write (and no buffer to pass to fwrite).
    return std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
           (body.empty() || std::fwrite(body.data(), 1, body.size(), f) == body.size());
  });
  if (error) *error = cause;
  return cause.empty();
}

}  // namespace platform::bench
