// Sound output: an SDL audio device pulling from the tone generator, or a silent real-time pump.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

constexpr int kRateHz = 48000;
constexpr int kDeviceFrames = 512;            // about 11 ms at 48 kHz
constexpr int kSilentFrames = kRateHz / 100;  // 10 ms per step of the silent pump

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints a screenful of its own complaints before SDL reports the
// failure in one line; route them nowhere. The library stays loaded for SDL to use.
void SilenceAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaMessage);
  }
}

}  // namespace

AudioOutput::AudioOutput(bool mute, int volume)
    : gain_(mute ? 0.0f : static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f) {}

bool AudioOutput::Open(AudioSource* source) {
  if (source_ || !source) return device_ != 0;
  source_ = source;
  std::string reason;
  {
    // SDL starts its audio thread (and the sound server's) in here.
    TerminationSignalsBlocked blocked;
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = SDL_GetError();
    } else {
      audio_subsystem_ = true;
      SDL_AudioSpec want{};
      want.freq = kRateHz;
      want.format = AUDIO_F32SYS;
      want.channels = 1;
      want.samples = kDeviceFrames;
      want.callback = &AudioOutput::Callback;
      want.userdata = this;
      SDL_AudioSpec have{};
      // Only the rate may differ; SDL converts format and channels for the device.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (device_ != 0) {
        rate_hz_ = have.freq;
        SDL_PauseAudioDevice(device_, 0);
        return true;
      }
      reason = SDL_GetError();
    }
    if (reason.empty()) reason = "unknown error";
    std::fprintf(stderr, "vorkat: no audio device (%s); running without sound.\n", reason.c_str());
    rate_hz_ = kRateHz;
    stop_ = false;
    silent_thread_ = std::thread(&AudioOutput::SilentLoop, this);
  }
  return false;
}

void AudioOutput::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // returns after the last callback finished
    device_ = 0;
  }
  if (silent_thread_.joinable()) {
    stop_ = true;
    silent_thread_.join();
  }
  if (audio_subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ = false;
  }
}

void AudioOutput::Callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<AudioOutput*>(user);
  const uint64_t start_ns = SteadyNs();
  float* out = reinterpret_cast<float*>(stream);
  const int frames = len / static_cast<int>(sizeof(float));
  self->source_->Render(out, frames, self->rate_hz_);
  const float gain = self->gain_;
  if (gain != 1.0f) {
    for (int i = 0; i < frames; ++i) out[i] *= gain;
  }
  const uint64_t buffer_ns =
      static_cast<uint64_t>(frames) * 1'000'000'000ull / static_cast<uint64_t>(self->rate_hz_);
  if (self->last_callback_ns_ != 0 && start_ns - self->last_callback_ns_ > 2 * buffer_ns)
    self->late_callbacks_.fetch_add(1, std::memory_order_relaxed);
  self->last_callback_ns_ = start_ns;
  const uint64_t render_ns = SteadyNs() - start_ns;
  if (render_ns > self->max_render_ns_.load(std::memory_order_relaxed))
    self->max_render_ns_.store(render_ns, std::memory_order_relaxed);
  self->callbacks_.fetch_add(1, std::memory_order_relaxed);
}

AudioOutput::Stats AudioOutput::GetStats() const {
  Stats stats;
  stats.device = rate_hz_ > 0 && callbacks_.load() > 0;
  stats.callbacks = callbacks_.load();
  stats.late = late_callbacks_.load();
  stats.maxRender_ms = static_cast<double>(max_render_ns_.load()) / 1e6;
  return stats;
}

void AudioOutput::SilentLoop() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kStep = std::chrono::microseconds(1'000'000LL * kSilentFrames / kRateHz);
  float scratch[kSilentFrames];
  auto next = Clock::now();
  while (!stop_.load(std::memory_order_relaxed)) {
    source_->Render(scratch, kSilentFrames, kRateHz);
    next += kStep;
    const auto now = Clock::now();
    // After a long stall (a suspended machine) start afresh rather than rush to catch up.
    if (now - next > std::chrono::seconds(1)) next = now;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace platform::sdl
