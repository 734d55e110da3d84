// The rendered sound: pitch at the speaker's real frequency, note lengths in ticks, the exact
// tick rule over long stretches and at other rates, and fades at tone starts and ends.
#include "music/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "music/music_string.h"
#include "music/tone_generator.h"
#include "support/music_fixture.h"

namespace {

using testing_support::AudioFakeBackend;
using testing_support::SoundSegments;
using testing_support::ZeroCrossingHz;

class SynthTest : public music_test::MusicTest {};

TEST_F(SynthTest, Note34SoundsAt440Hz) {
  ASSERT_TRUE(music::PlayMusic("mb t120 l1 n34"));  // 1050 ticks of tone
  backend_.AdvanceTicks(1300);
  const auto segments = SoundSegments(backend_.samples_);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NEAR(TicksOf(segments[0].Length()), 1050.0, 1.0);
  // Measured away from the fades; the speaker's divisor 2711 gives 440.12 Hz.
  const double hz = ZeroCrossingHz(backend_.samples_, segments[0].begin + 2000,
                                   segments[0].end - 2000, AudioFakeBackend::kRate_hz);
  EXPECT_NEAR(hz, 440.0, 440.0 * 0.005);
  EXPECT_NEAR(hz, 1193180.0 / 2711.0, 0.05);
}

TEST_F(SynthTest, NoteLengthsMatchTheirTicks) {
  struct Case {
    const char* text;
    double tone_ticks;
    double gap_ticks;
  };
  const Case cases[] = {
      {"mb mn t240 l8 n38 n45", 64, 9},
      {"mb ms t240 l8 n38 n45", 55, 18},
      {"mb mn t110 l16 n35 n36", 70, 9},   // u = 54: tone 47 units, gap 6 units
      {"mb ms t220 l3 n40 n43", 162, 54},  // u = 145: tone 108 units, gap 36 units
  };
  for (const Case& c : cases) {
    const size_t from = backend_.samples_.size();
    ASSERT_TRUE(music::PlayMusic(c.text));
    backend_.AdvanceTicks(static_cast<uint64_t>(2 * (c.tone_ticks + c.gap_ticks)) + 50);
    const auto segments = SoundSegments(backend_.samples_, from);
    ASSERT_EQ(segments.size(), 2u) << c.text;
    EXPECT_NEAR(TicksOf(segments[0].Length()), c.tone_ticks, 1.0) << c.text;
    EXPECT_NEAR(TicksOf(segments[1].begin - segments[0].end), c.gap_ticks, 1.0) << c.text;
    EXPECT_NEAR(TicksOf(segments[1].Length()), c.tone_ticks, 1.0) << c.text;
  }
}

TEST_F(SynthTest, TicksStayOnTheExactGridOverMinutes) {
  // 20 whole rests at tempo 32 (4500 ticks each), then a tone: it starts with tick 90001.
  ASSERT_TRUE(music::PlayMusic("mb t32 l1 p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1p1 t240 l8 n38"));
  backend_.AdvanceTicks(90000 + 100);
  const auto segments = SoundSegments(backend_.samples_);
  ASSERT_EQ(segments.size(), 1u);
  const double onset = static_cast<double>(AudioFakeBackend::SampleOfTick(90001));
  EXPECT_NEAR(static_cast<double>(segments[0].begin), onset, 4.0);
}

TEST_F(SynthTest, OtherSampleRatesKeepTheSameTicks) {
  for (int rate : {44100, 22050, 96000}) {
    music::ResetSound();
    ASSERT_TRUE(music::PlayMusic("mb t240 p1 l8 n38"));  // 600 ticks of rest, then 64 of tone
    const double samples_per_tick = 2048.0 * rate / 1193180.0;
    std::vector<float> out(static_cast<size_t>(800 * samples_per_tick));
    music::SoundOutput().Render(out.data(), static_cast<int>(out.size()), rate);
    const auto segments = SoundSegments(out, 0, 0.01f, static_cast<size_t>(rate / 1000));
    ASSERT_EQ(segments.size(), 1u) << rate;
    EXPECT_NEAR(static_cast<double>(segments[0].begin) / samples_per_tick, 601.0, 1.0) << rate;
    EXPECT_NEAR(static_cast<double>(segments[0].Length()) / samples_per_tick, 64.0, 1.0) << rate;
    EXPECT_NEAR(ZeroCrossingHz(out, segments[0].begin, segments[0].end, rate), 554.0, 3.0) << rate;
  }
}

TEST_F(SynthTest, TonesFadeInAndOutWithoutClicks) {
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38"));
  backend_.AdvanceTicks(200);
  const auto& s = backend_.samples_;
  const auto segments = SoundSegments(s, 0, 1e-4f, 40);
  ASSERT_EQ(segments.size(), 1u);
  float peak = 0.0f;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.2f);
  EXPECT_LE(peak, 0.45f);
  // The first and last 10 samples of the tone stay far below full level: a 1 ms fade.
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_LT(std::fabs(s[segments[0].begin + i]), 0.3f * peak) << i;
    EXPECT_LT(std::fabs(s[segments[0].end - 1 - i]), 0.3f * peak) << i;
  }
}

// Power of the component at `hz` in [begin, end), Hann-windowed.
double PowerAt(const std::vector<float>& s, size_t begin, size_t end, double hz, int rate_hz) {
  double re = 0.0, im = 0.0;
  const double n = static_cast<double>(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const double k = static_cast<double>(i - begin);
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
    const double arg = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate_hz;
    re += w * s[i] * std::cos(arg);
    im += w * s[i] * std::sin(arg);
  }
  return re * re + im * im;
}

TEST_F(SynthTest, HighNotesKeepTheirPitchWithoutStrongAliases) {
  for (int note : {54, 72, 84}) {
    music::ResetSound();
    backend_.samples_.clear();
    backend_.samples_done_ = 0;
    backend_.now_ns_ = 0;
    ASSERT_TRUE(music::PlayMusic("mb t120 l1 n" + std::to_string(note)));
    backend_.AdvanceTicks(1100);
    const auto segments = SoundSegments(backend_.samples_);
    ASSERT_EQ(segments.size(), 1u) << note;
    const size_t begin = segments[0].begin + 2000, end = segments[0].end - 2000;
    for (size_t i = begin; i < end; ++i) ASSERT_TRUE(std::isfinite(backend_.samples_[i]));
    // N84 asks for 7902 Hz; the speaker's divisor 150 makes it 7954.5 Hz.
    const double real_hz = 1193180.0 / (1193180 / music::NoteFrequency(note));
    EXPECT_NEAR(ZeroCrossingHz(backend_.samples_, begin, end, 48000), real_hz, real_hz * 0.005)
        << note;
    // Harmonics above half the rate fold back; each must stay 30 dB below the fundamental.
    const double fundamental = PowerAt(backend_.samples_, begin, end, real_hz, 48000);
    for (int k = 3; k < 40; k += 2) {
      const double harmonic = k * real_hz;
      if (harmonic < 24000.0) continue;
      double alias = std::fmod(harmonic, 48000.0);
      if (alias > 24000.0) alias = 48000.0 - alias;
      const double db =
          10.0 * std::log10(PowerAt(backend_.samples_, begin, end, alias, 48000) / fundamental);
      EXPECT_LT(db, -30.0) << "N" << note << " harmonic " << k << " at " << alias << " Hz";
    }
  }
}

}  // namespace
