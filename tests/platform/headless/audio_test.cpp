// The bench's sound recording: samples due in virtual time, clamping, the cap and the WAV file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/headless/audio_recording.h"
#include "support/bench_run.h"

namespace {

using platform::bench::AudioRecording;

// Plays a constant level and counts what it was asked for.
class LevelSource : public platform::AudioSource {
 public:
  explicit LevelSource(float level) : level_(level) {}
  void Render(float* out, int frames, int rate_hz) override {
    EXPECT_EQ(rate_hz, 48000);
    for (int i = 0; i < frames; ++i) out[i] = level_;
    rendered_ += frames;
  }
  // Tests change this between calls to AdvanceTo; the new level holds from the next sample
  // rendered.
  float level_;
  long rendered_ = 0;
};

TEST(AudioRecording, SamplesDueAtAnInstant) {
  // A sample counts once its full period has passed: 20,833 ns is 0.99998 of a sample at 48 kHz
  // and 20,834 ns is 1.00003.
  EXPECT_EQ(AudioRecording::SamplesAt(0), 0u);
  EXPECT_EQ(AudioRecording::SamplesAt(20'833), 0u);  // just under one sample
  EXPECT_EQ(AudioRecording::SamplesAt(20'834), 1u);
  EXPECT_EQ(AudioRecording::SamplesAt(1'000'000'000), 48'000u);
  EXPECT_EQ(AudioRecording::SamplesAt(3'600'000'000'000), 172'800'000u);
}

TEST(AudioRecording, OddStepsCarryTheirFractions) {
  AudioRecording recording;
  LevelSource source(0.0f);
  recording.Open(&source);
  uint64_t now = 0;
  // AdvanceTo takes the absolute time, not the step. The last call is at 7,000,001,000 ns, or
  // 336,000.048 samples, so 336,000 whole ones are due.
  for (int i = 0; i < 1000; ++i) recording.AdvanceTo(now += 7'000'001);  // 7 ms and a bit
  EXPECT_EQ(recording.Samples().size(), AudioRecording::SamplesAt(now));
  EXPECT_EQ(source.rendered_, 336'000);
  recording.AdvanceTo(now);  // no time passed: nothing more
  EXPECT_EQ(source.rendered_, 336'000);
}

TEST(AudioRecording, SilenceBeforeTheSourceThenClampedLevels) {
  AudioRecording recording;
  // Half a second without a source must still fill 24,000 samples, or everything after it would
  // sit too early in the recording.
  recording.AdvanceTo(500'000'000);
  LevelSource source(2.0f);
  recording.Open(&source);
  recording.AdvanceTo(1'000'000'000);
  source.level_ = -3.0f;
  recording.AdvanceTo(1'500'000'000);
  source.level_ = 0.5f;
  recording.AdvanceTo(2'000'000'000);
  const auto& s = recording.Samples();
  ASSERT_EQ(s.size(), 96'000u);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[23'999], 0);
  EXPECT_EQ(s[24'000], 32767);
  // Full scale is 32767 both ways, so -32768 is not used. A level of 0.5 gives 16383.5, which is
  // rounded to 16384.
  EXPECT_EQ(s[48'000], -32767);
  EXPECT_EQ(s[72'000], 16384);
  EXPECT_DOUBLE_EQ(recording.Seconds(), 2.0);
}

TEST(AudioRecording, CapKeepsTheStartAndStillDrivesTheSource) {
  AudioRecording recording(1000);
  LevelSource source(0.25f);
  recording.Open(&source);
  recording.AdvanceTo(1'000'000'000);
  EXPECT_EQ(recording.Samples().size(), 1000u);
  // The source is asked for the whole second although only 1000 samples are kept, so its own
  // progress does not depend on the cap.
  EXPECT_EQ(source.rendered_, 48'000);
}

TEST(AudioRecording, WritesAMono16BitWav) {
  AudioRecording recording;
  LevelSource source(-0.5f);
  recording.Open(&source);
  recording.AdvanceTo(1'000'000);  // 48 samples
  const std::string path = bench_support::TempDir("wav") + "/out.wav";
  ASSERT_TRUE(recording.WriteWav(path));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 96u);
  // Reads n bytes as a little-endian number, highest byte first: 80 BB 00 00 gives 0xBB80, which
  // is 48000. The cast to uint8_t stops bytes from 0x80 up from being sign-extended.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes: 44 + 96 - 8 = 132.
  EXPECT_EQ(le(4, 4), 36u + 96u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(16, 4), 16u);
  EXPECT_EQ(le(20, 2), 1u);  // PCM
  EXPECT_EQ(le(22, 2), 1u);  // mono
  EXPECT_EQ(le(24, 4), 48'000u);
  EXPECT_EQ(le(28, 4), 96'000u);
  EXPECT_EQ(le(32, 2), 2u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le(40, 4), 96u);
  EXPECT_EQ(static_cast<int16_t>(le(44, 2)), -16384);
  EXPECT_FALSE(recording.WriteWav(path + ".missing/dir.wav"));
}

}  // namespace
