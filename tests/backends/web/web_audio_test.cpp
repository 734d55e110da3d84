// The browser backend's sound feed: the bench's sample count, the output started with sound and
// stopped after a second of silence, at most 80 ms handed over at once, how far a chunk lies
// ahead of real time, the granted rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "backends/headless/audio_recording.h"
#include "backends/web/web_backend.h"
#include "backends/web/web_glue_fake.h"

namespace {

using platform::bench::AudioRecording;
using platform::web::AudioFeed;

constexpr uint64_t kMs = 1'000'000;

// A speaker that sounds (a constant level) or is silent, counting what it was asked for.
class Speaker : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int rate_hz) override {
    for (int i = 0; i < frames; ++i) out[i] = sounding ? 0.25f : 0.0f;
    rendered += static_cast<uint64_t>(frames);
    last_rate_hz = rate_hz;
  }
  bool sounding = false;
  uint64_t rendered = 0;
  int last_rate_hz = 0;
};

size_t Pushed() {
  size_t n = 0;
  for (const auto& p : web_fake::ThePage().pushes) n += p.size();
  return n;
}

class AudioFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_fake::Reset();
    web_fake::ThePage().audioRate_hz = 48000;
    feed_.Open(&speaker_);
  }
  // Advances the clock in steps of `step_ms`, as the program's waits do.
  void RunTo(uint64_t end_ms, uint64_t step_ms = 5) {
    for (; now_ms_ < end_ms; now_ms_ = std::min(end_ms, now_ms_ + step_ms)) {
      feed_.RenderTo(now_ms_ * kMs, now_ms_ * kMs);
    }
    feed_.RenderTo(now_ms_ * kMs, now_ms_ * kMs);
  }
  Speaker speaker_;
  AudioFeed feed_;
  uint64_t now_ms_ = 0;
};

TEST_F(AudioFeedTest, RendersTheBenchsSampleCountNeverAhead) {
  const uint64_t times_ns[] = {
      0, 1, 20'833, 5 * kMs + 7, 999'999'999, 1'000'000'001, 61'234'567'891};
  for (uint64_t ns : times_ns) {
    feed_.RenderTo(ns, ns);
    EXPECT_EQ(speaker_.rendered, AudioRecording::SamplesAt(ns)) << ns;
  }
  EXPECT_EQ(speaker_.last_rate_hz, 48000);
}

TEST_F(AudioFeedTest, SoundStartsTheOutputAndEverySampleReachesIt) {
  RunTo(100);  // silence: nothing to play
  EXPECT_TRUE(web_fake::ThePage().activations.empty());
  EXPECT_FALSE(feed_.Active());
  speaker_.sounding = true;
  const uint64_t before = speaker_.rendered;
  RunTo(600);
  ASSERT_EQ(web_fake::ThePage().activations, std::vector<int>{1});
  EXPECT_TRUE(feed_.Active());
  // Handed over in slices of at least 40 ms; what is still held is less than one slice, and
  // goes out with the next flush (before the program sleeps).
  for (const auto& p : web_fake::ThePage().pushes) EXPECT_GE(p.size(), 1920u);
  EXPECT_LT(speaker_.rendered - before - Pushed(), 1920u);
  feed_.Flush(now_ms_ * kMs);
  EXPECT_EQ(speaker_.rendered - before, Pushed());
}

// The program's clock may run ahead of real time (a burst of short waits) or fall behind it:
// each chunk tells the page how many of its samples lie beyond real time.
TEST_F(AudioFeedTest, AChunkSaysHowFarItLiesAheadOfRealTime) {
  speaker_.sounding = true;
  feed_.RenderTo(30 * kMs, 30 * kMs);
  feed_.Flush(30 * kMs);
  feed_.RenderTo(55 * kMs, 33 * kMs);  // 22 ms ahead
  feed_.Flush(33 * kMs);
  feed_.RenderTo(60 * kMs, 64 * kMs);  // 4 ms behind
  feed_.Flush(64 * kMs);
  EXPECT_EQ(web_fake::ThePage().aheads, (std::vector<int>{0, 22 * 48, -4 * 48}));
  EXPECT_EQ(Pushed(), AudioRecording::SamplesAt(60 * kMs));
  feed_.Flush(70 * kMs);  // nothing staged: nothing handed over
  EXPECT_EQ(web_fake::ThePage().pushes.size(), 3u);
}

TEST_F(AudioFeedTest, ASecondOfSilenceStopsTheOutputAndSoundStartsItAgain) {
  speaker_.sounding = true;
  RunTo(200);
  speaker_.sounding = false;
  RunTo(1150);
  EXPECT_EQ(web_fake::ThePage().activations, std::vector<int>{1});  // not a second yet
  RunTo(1250);
  EXPECT_EQ(web_fake::ThePage().activations, (std::vector<int>{1, 0}));
  EXPECT_FALSE(feed_.Active());
  const size_t pushed = Pushed();
  RunTo(3000);  // silence while stopped is rendered, not handed over
  EXPECT_EQ(Pushed(), pushed);
  speaker_.sounding = true;
  RunTo(3100);
  EXPECT_EQ(web_fake::ThePage().activations, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(speaker_.rendered, AudioRecording::SamplesAt(3100 * kMs));
}

TEST_F(AudioFeedTest, ALongHoldUpHandsOverOnlyTheNewest80Ms) {
  speaker_.sounding = true;
  RunTo(50);
  web_fake::ThePage().pushes.clear();
  RunTo(2050, 2000);  // the page was held up for two seconds
  EXPECT_EQ(speaker_.rendered, AudioRecording::SamplesAt(2050 * kMs));
  ASSERT_EQ(web_fake::ThePage().pushes.size(), 1u);
  EXPECT_EQ(web_fake::ThePage().pushes[0].size(), 3840u);
}

TEST_F(AudioFeedTest, NothingPlaysBeforeTheOutputIsReadyAndAnotherRateIsFollowed) {
  web_fake::ThePage().audioRate_hz = 0;  // before the first click
  speaker_.sounding = true;
  RunTo(100);
  EXPECT_TRUE(web_fake::ThePage().activations.empty());
  EXPECT_EQ(Pushed(), 0u);
  web_fake::ThePage().audioRate_hz = 44100;  // granted another rate than asked for
  RunTo(1100);
  EXPECT_EQ(speaker_.last_rate_hz, 44100);
  EXPECT_EQ(web_fake::ThePage().activations, std::vector<int>{1});
  EXPECT_GT(Pushed(), 40000u);
}

TEST_F(AudioFeedTest, CloseStopsTheOutputForGood) {
  speaker_.sounding = true;
  RunTo(100);
  feed_.Close();
  EXPECT_EQ(web_fake::ThePage().activations, (std::vector<int>{1, 0}));
  const uint64_t rendered = speaker_.rendered;
  RunTo(500);
  EXPECT_EQ(speaker_.rendered, rendered);
  EXPECT_FALSE(feed_.Active());
}

}  // namespace
