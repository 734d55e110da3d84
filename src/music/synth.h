// The synthesiser that turns the tone generator's ticks into a band-limited square wave.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/backend.h"
#include "music/tone_generator.h"

namespace music {

// Runs the tick rule on the sample clock (1193180 / 2048 ticks per second, kept exact in
// integers) and sounds the speaker's real frequency 1193180 / floor(1193180 / f) as a
// polyBLEP square wave with short ramps at tone starts and ends and a gentle low-pass.
class Synth : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int rate_hz) override;
  // Runs the tick rule alone; the voice keeps its state.
  void Advance(int frames, int rate_hz, platform::TickSink& ticks) override;
  std::unique_ptr<platform::AudioSource> Playback(platform::TickSource& ticks) const override;
  // The generator gives silence and the voice has faded out.
  bool Idle() override;
  void Reset();

 private:
  void Configure(int rate_hz);
  // The next tick's frequency: from the tone generator, or from a recording being played back.
  uint16_t NextTick() { return recorded_ ? recorded_->NextTick() : ToneTick(); }
  void OnTick(uint16_t frequency_hz);
  float NextSample();

  int rate_hz_ = 0;
  int64_t tick_phase_ = 0;   // timer counts since the last tick, scaled by the sample rate
  int64_t tick_period_ = 0;  // 2048 * rate_hz
  uint16_t tone_hz_ = 0;     // what the generator asks for now
  double osc_dt_ = 0.0;      // oscillator phase step per sample
  double phase_ = 0.0;
  double gain_ = 0.0;
  double target_gain_ = 0.0;
  double ramp_step_ = 0.0;
  double lowpass_a_ = 0.0;
  double lowpass_ = 0.0;
  platform::TickSource* recorded_ = nullptr;
};

Synth& SoundOutput();

// Installs the generator's hooks for Beep and RunShell, the safe-point delivery of the
// low-queue event and the bench state, and opens the backend's audio on the synthesiser.
// Safe to call again: it opens the audio once per backend.
void InitSound();
// Back to the start-up state: queue, events, music settings, synthesiser (tests).
void ResetSound();

}  // namespace music
