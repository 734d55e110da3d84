// The bench's sound recording: ticks run in virtual time, notes kept as events, the cap, and the
// WAV synthesised from them exactly as the synthesiser renders live.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "backends/headless/audio_recording.h"
#include "music/synth.h"
#include "music/tone_generator.h"
#include "support/bench_run.h"

namespace {

using platform::bench::AudioRecording;
using platform::bench::ToneEvent;

// Drives the sound recording with a scripted source whose frequency at each tick is known, then
// with the real synthesiser, and compares events, samples and WAV bytes with expected values.
// Advancing the recording to an absolute time in nanoseconds makes the source tick into it, and
// runs of one nonzero frequency become events. Synthesising feeds the recorded ticks to the object
// made by the source's Playback, which renders the samples at 48,000 a second.
constexpr int kFramesPerTick = 100;

// Ticks every 100 frames with the frequencies of `script` (then silence); its playback sounds
// each tick's frequency as a level of frequency / 10000 up to the next tick.
class ScriptedTones : public platform::AudioSource {
 public:
  explicit ScriptedTones(std::vector<uint16_t> script) : script_(std::move(script)) {}

  // Live rendering is silent, so sound in a test's samples can only have come through Playback.
  void Render(float* out, int frames, int) override {
    for (int i = 0; i < frames; ++i) out[i] = 0;
  }
  // Ticks follow the running total of frames, not the size of one call: after 150 frames one tick
  // has been sent, and 50 more frames bring the second. Uneven steps therefore lose no tick. Past
  // the end of the script each tick sends 0.
  void Advance(int frames, int rate_hz, platform::TickSink& ticks) override {
    EXPECT_EQ(rate_hz, 48000);
    advanced_ += frames;
    while (ticks_ < advanced_ / kFramesPerTick) {
      ticks.OnTick(ticks_ < script_.size() ? script_[ticks_] : 0);
      ++ticks_;
    }
  }
  // The player counts frames from zero by itself and leaves this source's counters alone. It keeps
  // a reference to `ticks`, which must outlive it.
  std::unique_ptr<platform::AudioSource> Playback(platform::TickSource& ticks) const override {
    return std::make_unique<Player>(ticks);
  }

  // Total frames asked for; public so that tests can see how far the source was driven.
  uint64_t advanced_ = 0;

 private:
  class Player : public platform::AudioSource {
   public:
    explicit Player(platform::TickSource& ticks) : ticks_(ticks) {}
    void Render(float* out, int frames, int) override {
      for (int i = 0; i < frames; ++i) {
        // The count is raised before the check, so the first tick is taken at frame index 99, and
        // that sample already has the new level.
        if (++frame_ % kFramesPerTick == 0) level_ = static_cast<float>(ticks_.NextTick()) / 1e4f;
        out[i] = level_;
      }
    }

   private:
    platform::TickSource& ticks_;
    uint64_t frame_ = 0;
    float level_ = 0;
  };

  std::vector<uint16_t> script_;
  uint64_t ticks_ = 0;
};

std::vector<int16_t> All(const AudioRecording& recording) {
  std::vector<int16_t> samples;
  recording.Synthesise(0, recording.SampleCount(), samples);
  return samples;
}

// Part samples round down: 20,833 ns is 0.99998 of a sample and gives 0, while 20,834 ns is
// 1.00003 and gives 1.
TEST(AudioRecording, SamplesDueAtAnInstant) {
  EXPECT_EQ(AudioRecording::SamplesAt(0), 0u);
  EXPECT_EQ(AudioRecording::SamplesAt(20'833), 0u);  // just under one sample
  EXPECT_EQ(AudioRecording::SamplesAt(20'834), 1u);
  EXPECT_EQ(AudioRecording::SamplesAt(1'000'000'000), 48'000u);
  EXPECT_EQ(AudioRecording::SamplesAt(3'600'000'000'000), 172'800'000u);
}

TEST(AudioRecording, OddStepsCarryTheirFractions) {
  AudioRecording recording;
  ScriptedTones source({});
  recording.Open(&source);
  uint64_t now = 0;
  // Each step is worth 336.000048 samples, so a thousand of them come to 336,000.048, or 336,000
  // whole samples.
  for (int i = 0; i < 1000; ++i) recording.AdvanceTo(now += 7'000'001);  // 7 ms and a bit
  EXPECT_EQ(recording.SampleCount(), AudioRecording::SamplesAt(now));
  EXPECT_EQ(source.advanced_, 336'000u);
  recording.AdvanceTo(now);  // no time passed: nothing more
  EXPECT_EQ(source.advanced_, 336'000u);
}

TEST(AudioRecording, KeepsTheSoundingRunsAsEventsFromWhereTheSourceOpened) {
  AudioRecording recording;
  recording.AdvanceTo(500'000'000);  // silence before the source
  ScriptedTones source({0, 0, 440, 440, 440, 0, 880, 880, 2000, 2000});
  recording.Open(&source);
  recording.AdvanceTo(1'000'000'000);
  // An event is first tick, number of ticks and frequency, with ticks counted from where the
  // source opened. Zeros make no event, and the change from 880 to 2000 starts a new one without a
  // gap.
  EXPECT_EQ(recording.Events(), (std::vector<ToneEvent>{{2, 3, 440}, {6, 2, 880}, {8, 2, 2000}}));
  const std::vector<int16_t> s = All(recording);
  ASSERT_EQ(s.size(), 48'000u);
  EXPECT_EQ(s[23'999], 0);
  // The source's first sample is sample 24000; its tick k falls on its frame 100 (k + 1) - 1.
  EXPECT_EQ(s[24'000 + 299 - 1], 0);
  // Tick 2, the first with 440, falls on frame 299; 0.044 × 32767 = 1441.7 rounds to 1442.
  EXPECT_EQ(s[24'000 + 299], std::lrint(0.044f * 32767.0f));
  EXPECT_EQ(s[24'000 + 599], 0);
  EXPECT_EQ(s[24'000 + 699], std::lrint(0.088f * 32767.0f));
  // Tick 9 is the last of the script, and 0.2 × 32767 = 6553.4 rounds down. Tick 10, on frame
  // 1099, is past the script and silent.
  EXPECT_EQ(s[24'000 + 999], 6553);
  EXPECT_EQ(s[24'000 + 1099], 0);
  EXPECT_DOUBLE_EQ(recording.Seconds(), 1.0);
}

TEST(AudioRecording, LevelsBeyondFullScaleAreClamped) {
  AudioRecording recording;
  ScriptedTones source({20000, 60000, 5000});  // levels 2.0, 6.0 and 0.5
  recording.Open(&source);
  recording.AdvanceTo(10'000'000);
  const std::vector<int16_t> s = All(recording);
  EXPECT_EQ(s[99], 32767);
  EXPECT_EQ(s[199], 32767);
  // 0.5 × 32767 is 16383.5, exactly halfway, and lrint by default rounds that to the even
  // neighbour.
  EXPECT_EQ(s[299], 16384);
}

TEST(AudioRecording, CapKeepsTheStartAndStillDrivesTheSource) {
  // The cap counts samples: 1000 of them hold ticks 0 to 9, with tick 9 on frame 999, the last one
  // kept.
  AudioRecording recording(1000);
  ScriptedTones source(std::vector<uint16_t>(480, 440));
  recording.Open(&source);
  recording.AdvanceTo(1'000'000'000);
  EXPECT_EQ(recording.SampleCount(), 1000u);
  EXPECT_EQ(source.advanced_, 48'000u);
  // Only the ticks within the kept samples are recorded.
  EXPECT_EQ(recording.Events(), (std::vector<ToneEvent>{{0, 10, 440}}));
  EXPECT_EQ(All(recording).size(), 1000u);
}

// The synthesiser played back from the recorded notes gives what it renders live, sample for
// sample, chunk sizes and all.
TEST(AudioRecording, PlaybackOfTheSynthesiserIsSampleForSampleItsLiveSound) {
  // The list has a gap, the same note twice in a row and a note of frequency 0, so more than plain
  // tones is compared.
  const std::vector<music::ToneEntry> song = {
      {music::EntryKind::Note, 60, 440}, {music::EntryKind::Gap, 9, 0},
      {music::EntryKind::Note, 30, 523}, {music::EntryKind::Note, 30, 523},
      {music::EntryKind::Note, 200, 0},  {music::EntryKind::Note, 45, 7954},
      {music::EntryKind::Note, 80, 110}};
  // Needed before each run, because both synthesisers take their notes from the one global tone
  // generator and use them up.
  auto queue_song = [&] {
    music::ResetToneGenerator();
    for (const music::ToneEntry& e : song) ASSERT_TRUE(music::TryQueueEntry(e));
    music::StartGenerator();
  };
  // 187 whole blocks are 95,744 frames, so the live loop ends without a part block.
  constexpr int kFrames = 187 * 512;  // two seconds, in device-sized blocks
  queue_song();
  music::Synth live;
  std::vector<float> sound(kFrames);
  for (int at = 0; at < kFrames; at += 512) live.Render(sound.data() + at, 512, 48000);
  std::vector<int16_t> want;
  for (float v : sound)
    want.push_back(static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));

  queue_song();
  music::Synth recorded;
  AudioRecording recording;
  recording.Open(&recorded);
  // Rounded up to 1,994,666,667 ns. Samples due are rounded down, so one nanosecond less would
  // give 95,743 of them.
  const uint64_t end_ns = (uint64_t{kFrames} * 1'000'000'000 + 47'999) / 48'000;
  // These steps do not line up with the 512-frame blocks, so a match cannot depend on equal chunk
  // sizes.
  for (uint64_t ns = 0; ns < end_ns; ns += 7'000'001) recording.AdvanceTo(ns);
  recording.AdvanceTo(end_ns);
  ASSERT_EQ(recording.SampleCount(), static_cast<uint64_t>(kFrames));
  EXPECT_FALSE(music::GeneratorRunning());  // the song was played through by the ticks
  EXPECT_GE(recording.Events().size(), 4u);
  EXPECT_EQ(All(recording), want);
  music::ResetToneGenerator();
}

TEST(AudioRecording, WritesAMono16BitWavUnderItsNameOnly) {
  AudioRecording recording;
  ScriptedTones source(std::vector<uint16_t>(1, 60000));
  recording.Open(&source);
  recording.AdvanceTo(4'000'000);  // 192 samples
  const std::string dir = bench_support::TempDir("wav");
  const std::string path = dir + "/out.wav";
  ASSERT_TRUE(recording.WriteWav(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file is left
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 header bytes, then 192 samples of two bytes.
  ASSERT_EQ(bytes.size(), 44u + 384u);
  // Reads `n` bytes as a little-endian number, last byte first. The cast to uint8_t keeps a char
  // of 0x80 or more from being sign-extended over the higher bits.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out the file's first 8 bytes: 428 - 8 = 420.
  EXPECT_EQ(le(4, 4), 36u + 384u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(16, 4), 16u);
  EXPECT_EQ(le(20, 2), 1u);  // PCM
  EXPECT_EQ(le(22, 2), 1u);  // mono
  EXPECT_EQ(le(24, 4), 48'000u);
  // Bytes per second: 48,000 samples of two bytes each.
  EXPECT_EQ(le(28, 4), 96'000u);
  EXPECT_EQ(le(32, 2), 2u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le(40, 4), 384u);
  EXPECT_EQ(static_cast<int16_t>(le(44, 2)), 0);
  // The only scripted tick falls on sample 99, and its level of 6.0 is clamped to full scale.
  EXPECT_EQ(static_cast<int16_t>(le(44 + 2 * 99, 2)), 32767);
  EXPECT_FALSE(recording.WriteWav(path + ".missing/dir.wav"));
}

}  // namespace
