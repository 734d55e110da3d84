// Sound output: a PulseAudio stream or an SDL audio device pulling from the tone generator while
// it sounds; in silence (and muted) neither, the program's thread keeping the generator on its
// clock.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "machine/system.h"

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

constexpr int kRateHz = 48000;
// After this much silence from a source with nothing to play the device is closed (a paused
// SDL device still feeds silence to the sound server).
constexpr uint64_t kStopAfterSilence_ms = 500;
constexpr uint64_t kRestartCheckNs = 5'000'000;  // looks for a restart's first callback
constexpr uint64_t kMutedStepNs = 50'000'000;    // muted music: the clock's steps at the least
constexpr uint64_t kUnset = UINT64_MAX;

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
    : gain_(mute ? 0.0f : static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f),
      mute_(mute || volume <= 0) {}

AudioOutput::~AudioOutput() {
  Close();
}

bool AudioOutput::Open(AudioSource* source) {
  if (source_ || !source) return state_ == State::Playing;
  source_ = source;
  base_ns_ = kUnset;
  if (mute_) return false;  // no sound: no device, ever
  // A PulseAudio server plays through a stream of this program's own; SDL_AUDIODRIVER leaves
  // the choice to SDL.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver && *driver) {
    not_pulse_ = "SDL_AUDIODRIVER is set";
  } else if (OpenPulse(not_pulse_)) {
    ++opens_;
    output_ = "pulseaudio";
    state_ = State::Playing;
    return true;
  }
  std::string reason;
  {
    // SDL starts its audio thread (and the sound server's) in here.
    TerminationSignalsBlocked blocked;
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = SDL_GetError();
    } else {
      audio_subsystem_ = true;
      if (OpenDevice()) return true;
      reason = SDL_GetError();
    }
  }
  if (reason.empty()) reason = "unknown error";
  std::fprintf(stderr, "vorkat: no audio device (%s); running without sound.\n", reason.c_str());
  return false;
}

bool AudioOutput::OpenDevice() {
  // No callback runs yet: the program's thread may set the callback's state.
  last_callback_ns_ = 0;
  silent_frames_ = 0;
  silent_.store(false);
  first_callback_ns_.store(0);
  if (pulse_) {
    if (!StartPulseStream(error_)) {
      state_ = State::Off;
      return false;
    }
    ++opens_;
    state_ = State::Playing;
    return true;
  }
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
  if (device_ == 0) {
    error_ = SDL_GetError();
    state_ = State::Off;
    return false;
  }
  ++opens_;
  const char* driver = SDL_GetCurrentAudioDriver();
  output_ = std::string("sdl ") + (driver ? driver : "?");
  rate_hz_ = have.freq;
  buffer_frames_ = have.samples;
  state_ = State::Playing;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::StopDevice(uint64_t now_ns) {
  if (pulse_) {
    StopPulseStream();  // returns after the last callback finished
  } else {
    SDL_CloseAudioDevice(device_);  // returns after the last callback finished
    device_ = 0;
  }
  state_ = State::Stopped;
  base_ns_ = now_ns;
  base_samples_ = samples_.load();
  source_->DeviceStopped();
}

void AudioOutput::AdvanceTo(uint64_t now_ns) {
  if (base_ns_ == kUnset || now_ns < base_ns_) {
    base_ns_ = now_ns;
    base_samples_ = samples_.load();
    return;
  }
  const uint64_t elapsed = now_ns - base_ns_;
  const auto rate = static_cast<uint64_t>(rate_hz_);
  const uint64_t target = base_samples_ + elapsed / 1'000'000'000 * rate +
                          elapsed % 1'000'000'000 * rate / 1'000'000'000;
  uint64_t done = samples_.load();
  float scratch[1024];
  while (done < target) {
    const auto n = static_cast<int>(std::min<uint64_t>(std::size(scratch), target - done));
    source_->Render(scratch, n, rate_hz_);
    done += static_cast<uint64_t>(n);
  }
  samples_.store(done);
}

void AudioOutput::Pump(uint64_t now_ns) {
  if (!source_) return;
  if (state_ == State::Playing) {
    std::string why;
    if (pulse_ && PulseFailed(why)) {
      std::fprintf(stderr, "vorkat: the PulseAudio stream failed (%s); no more sound.\n",
                   why.c_str());
      StopDevice(now_ns);
      state_ = State::Off;
      restart_asked_ns_ = 0;
      return;
    }
    if (pulse_) PumpPulse(now_ns);
    const uint64_t first = first_callback_ns_.load();
    if (restart_asked_ns_ != 0 && first != 0) {
      last_restart_ns_ = first > restart_asked_ns_ ? first - restart_asked_ns_ : 0;
      max_restart_ns_ = std::max(max_restart_ns_, last_restart_ns_);
      restart_asked_ns_ = 0;
    }
    if (silent_.load()) StopDevice(now_ns);
    return;
  }
  if (state_ == State::Stopped && !source_->Idle()) {
    // Something to play: the device takes over the source where the clock has brought it.
    AdvanceTo(now_ns);
    restart_asked_ns_ = SteadyNs();
    ++restarts_;
    if (OpenDevice()) return;
    std::fprintf(stderr, "vorkat: the audio device did not open again (%s); no more sound.\n",
                 error_.c_str());
    base_ns_ = now_ns;
    base_samples_ = samples_.load();
    restart_asked_ns_ = 0;
  }
  AdvanceTo(now_ns);
}

uint64_t AudioOutput::NextPumpNs(uint64_t now_ns) const {
  if (!source_) return UINT64_MAX;
  // Playing: the callbacks tell of a silence; Pump looks in the event wait's longest sleep.
  if (state_ == State::Playing)
    return restart_asked_ns_ != 0 ? now_ns + kRestartCheckNs : UINT64_MAX;
  if (source_->Idle()) return UINT64_MAX;  // silent until the program queues something
  if (state_ == State::Stopped) return now_ns;
  // Muted music: the generator must reach its low-queue event on time.
  uint64_t wake = now_ns + kMutedStepNs;
  if (const auto until_event = GetToneGeneratorHooks().ticksUntilEvent) {
    const uint32_t ticks = until_event();
    if (ticks != UINT32_MAX)
      wake = std::min(wake, now_ns + uint64_t{ticks} * 2048 * 1'000'000'000 / 1193180);
  }
  return wake;
}

void AudioOutput::Close() {
  if (pulse_) ClosePulse();
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  state_ = State::Off;
  if (audio_subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ = false;
  }
}

void AudioOutput::RenderFrames(float* out, int frames) {
  source_->Render(out, frames, rate_hz_);
  const float gain = gain_;
  if (gain != 1.0f) {
    for (int i = 0; i < frames; ++i) out[i] *= gain;
  }
  samples_.fetch_add(static_cast<uint64_t>(frames));
  if (source_->Idle()) {
    silent_frames_ += static_cast<uint64_t>(frames);
    if (silent_frames_ * 1000 >= static_cast<uint64_t>(rate_hz_) * kStopAfterSilence_ms)
      silent_.store(true);
  } else {
    silent_frames_ = 0;
  }
}

void AudioOutput::CallbackDone(uint64_t start_ns) {
  if (last_callback_ns_ == 0) first_callback_ns_.store(start_ns);
  last_callback_ns_ = start_ns;
  const uint64_t render_ns = SteadyNs() - start_ns;
  if (render_ns > max_render_ns_.load(std::memory_order_relaxed))
    max_render_ns_.store(render_ns, std::memory_order_relaxed);
  callbacks_.fetch_add(1, std::memory_order_relaxed);
}

void AudioOutput::Callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<AudioOutput*>(user);
  const uint64_t start_ns = SteadyNs();
  const int frames = len / static_cast<int>(sizeof(float));
  self->RenderFrames(reinterpret_cast<float*>(stream), frames);
  const uint64_t buffer_ns =
      static_cast<uint64_t>(frames) * 1'000'000'000ull / static_cast<uint64_t>(self->rate_hz_);
  if (self->last_callback_ns_ != 0 && start_ns - self->last_callback_ns_ > 2 * buffer_ns)
    self->late_callbacks_.fetch_add(1, std::memory_order_relaxed);
  self->CallbackDone(start_ns);
}

AudioOutput::Stats AudioOutput::GetStats() const {
  Stats stats;
  stats.device = opens_ > 0;
  stats.opens = opens_;
  stats.callbacks = callbacks_.load();
  stats.late = late_callbacks_.load();
  stats.maxRender_ms = static_cast<double>(max_render_ns_.load()) / 1e6;
  stats.restarts = restarts_;
  stats.lastRestart_ms = static_cast<double>(last_restart_ns_) / 1e6;
  stats.maxRestart_ms = static_cast<double>(max_restart_ns_) / 1e6;
  stats.bufferFrames = buffer_frames_;
  stats.rate_hz = rate_hz_;
  stats.notPulse = not_pulse_;
  stats.output = output_;
  if (pulse_) AddPulseStats(stats);
  return stats;
}

}  // namespace platform::sdl
