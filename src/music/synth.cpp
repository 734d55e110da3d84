// The audio source of the music: tick rule on the sample clock and the square-wave voice.
#include "music/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/json.h"
#include "machine/clock.h"
#include "machine/introspection.h"
#include "machine/system.h"
#include "music/music_string.h"
#include "music/song_state.h"
#include "music/tone_generator.h"

namespace music {

namespace {

constexpr double kLevel = 0.3;          // peak output of the square wave
constexpr double kRampSeconds = 0.001;  // fade at tone starts and ends against clicks
constexpr double kLowpassHz = 6000.0;   // the speaker's softness
constexpr double kMaxPhaseStep = 0.45;  // tones above this fraction of the rate stay silent

Synth g_synth;
bool g_hooks_installed = false;
bool g_state_added = false;
platform::Backend* g_audio_backend = nullptr;

// The band-limited step correction of polyBLEP around a discontinuity at phase 0.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double Square(double phase, double dt) {
  double v = phase < 0.5 ? 1.0 : -1.0;
  v += PolyBlep(phase, dt);
  double half = phase + 0.5;
  if (half >= 1.0) half -= 1.0;
  v -= PolyBlep(half, dt);
  return v;
}

void AddMusicState() {
  platform::AddStateProvider([](platform::JsonWriter& out) {
    const MusicState& state = CurrentMusicState();
    out.Member("queuedNotes", QueuedNotes());
    out.Member("musicEvents", MusicEventsName(CurrentMusicEvents()));
    out.Member("song", SongPlayer.song);
    out.Member("songLine", SongPlayer.line);
    out.Member("tempo", state.tempo);
    out.Member("articulation", ArticulationName(state.articulation));
  });
}

}  // namespace

void Synth::Render(float* out, int frames, int rate_hz) {
  if (frames <= 0) return;
  if (rate_hz <= 0) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  if (rate_hz != rate_hz_) Configure(rate_hz);
  for (int i = 0; i < frames; ++i) {
    // A tick falls in this sample when the timer count crosses a multiple of 2048.
    tick_phase_ += kTimerClockHz;
    while (tick_phase_ >= tick_period_) {
      tick_phase_ -= tick_period_;
      OnTick(NextTick());
    }
    out[i] = NextSample();
  }
}

void Synth::Advance(int frames, int rate_hz, platform::TickSink& ticks) {
  if (frames <= 0 || rate_hz <= 0) return;
  if (rate_hz != rate_hz_) Configure(rate_hz);
  // The ticks that fall within these samples, as Render counts them sample by sample.
  tick_phase_ += int64_t{frames} * kTimerClockHz;
  while (tick_phase_ >= tick_period_) {
    tick_phase_ -= tick_period_;
    ticks.OnTick(NextTick());
  }
}

std::unique_ptr<platform::AudioSource> Synth::Playback(platform::TickSource& ticks) const {
  auto player = std::make_unique<Synth>();
  player->recorded_ = &ticks;
  return player;
}

bool Synth::Idle() {
  return recorded_ == nullptr && gain_ == 0.0 && target_gain_ == 0.0 && lowpass_ == 0.0 &&
         GeneratorSilent();
}

void Synth::Reset() {
  rate_hz_ = 0;
  tick_phase_ = 0;
  tick_period_ = 0;
  tone_hz_ = 0;
  osc_dt_ = 0.0;
  phase_ = 0.0;
  gain_ = 0.0;
  target_gain_ = 0.0;
  ramp_step_ = 0.0;
  lowpass_a_ = 0.0;
  lowpass_ = 0.0;
}

void Synth::Configure(int rate_hz) {
  const int64_t period = int64_t{kTickDivisor} * rate_hz;
  if (tick_period_ > 0) tick_phase_ = tick_phase_ * period / tick_period_;  // keep the fraction
  if (osc_dt_ > 0.0) osc_dt_ = osc_dt_ * rate_hz_ / rate_hz;
  rate_hz_ = rate_hz;
  tick_period_ = period;
  ramp_step_ = 1.0 / (kRampSeconds * rate_hz);
  lowpass_a_ = 1.0 - std::exp(-2.0 * std::numbers::pi * kLowpassHz / rate_hz);
}

void Synth::OnTick(uint16_t frequency_hz) {
  if (frequency_hz == tone_hz_) return;
  tone_hz_ = frequency_hz;
  if (frequency_hz == 0) {
    target_gain_ = 0.0;  // fade out at the old pitch
    return;
  }
  // The speaker sounds the timer clock divided by a whole divisor.
  const double real_hz =
      static_cast<double>(kTimerClockHz) / static_cast<double>(kTimerClockHz / frequency_hz);
  const double dt = real_hz / rate_hz_;
  if (dt >= kMaxPhaseStep) {
    target_gain_ = 0.0;
    return;
  }
  if (gain_ <= 0.0) phase_ = 0.0;  // a tone out of silence starts at the top of its wave
  osc_dt_ = dt;
  target_gain_ = 1.0;
}

float Synth::NextSample() {
  if (gain_ < target_gain_) {
    gain_ = std::min(target_gain_, gain_ + ramp_step_);
  } else if (gain_ > target_gain_) {
    gain_ = std::max(target_gain_, gain_ - ramp_step_);
  }
  double x = 0.0;
  if (gain_ > 0.0) {
    x = gain_ * Square(phase_, osc_dt_);
    phase_ += osc_dt_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
  lowpass_ += lowpass_a_ * (x - lowpass_);
  if (std::fabs(lowpass_) < 1e-12) lowpass_ = 0.0;  // no denormals in the silence
  return static_cast<float>(lowpass_ * kLevel);
}

Synth& SoundOutput() {
  return g_synth;
}

void InitSound() {
  if (!g_hooks_installed) {
    g_hooks_installed = true;
    platform::ToneGeneratorHooks hooks;
    hooks.isRunning = [] { return GeneratorPlaying(); };
    hooks.stopAndClear = [] { StopMusicForShell(); };
    hooks.bell = [] { Bell(); };
    hooks.bellSounding = [] { return BellSounding(); };
    hooks.eventRaised = [] { return EventDeliverable(); };
    hooks.ticksUntilEvent = [] { return TicksUntilLowQueue(); };
    platform::SetToneGeneratorHooks(hooks);
    platform::SetSafePointHandler(DeliverLowQueueEvent);
  }
  if (!g_state_added) {
    g_state_added = true;
    AddMusicState();
  }
  if (platform::HasBackend() && g_audio_backend != &platform::CurrentBackend()) {
    g_audio_backend = &platform::CurrentBackend();
    g_audio_backend->OpenAudio(&g_synth);
  }
}

void ResetSound() {
  ResetToneGenerator();
  ResetMusicState();
  g_synth.Reset();
  g_hooks_installed = false;
  g_audio_backend = nullptr;
}

}  // namespace music
