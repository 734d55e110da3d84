// The browser backend's clock: the game's polling loop keeps its 5 ms steps on the program's
// clock while the page wakes the program only every few passes, however late the page's timers
// come; a longer wait ends when real time reaches its deadline, also while sound plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/backends.h"
#include "backends/web/web_glue_fake.h"
#include "machine/backend.h"
#include "machine/clock.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// A speaker that sounds all the time.
class Tone : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int) override { std::fill(out, out + frames, 0.25f); }
};

class WebClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_fake::Reset();
    backend_ = platform::MakeWebBackend();
    platform::SetBackend(backend_.get());
    web_fake::ThePage().started = true;  // the first click came
  }
  // Real time since the first click, as the backend counts it.
  static int64_t RealNs() { return static_cast<int64_t>(web_fake::ThePage().now_ms * 1e6); }
  std::unique_ptr<platform::Backend> backend_;
};

struct Lateness {
  const char* name;
  std::function<double(double)> late_ms;  // how late a timer asked for `ms` comes
};

class WebClockPassTest : public WebClockTest, public ::testing::WithParamInterface<Lateness> {};

TEST_P(WebClockPassTest, EveryPassIsFiveMillisecondsAfterTheOneBefore) {
  web_fake::ThePage().lateness = GetParam().late_ms;
  platform::PacePass(0.005);  // the first pass sets the pace
  const uint64_t start = backend_->NowNs();
  const size_t sleeps = web_fake::ThePage().sleeps.size();
  constexpr int kPasses = 2000;  // ten seconds of the program's clock
  int64_t most_ahead = 0, most_behind = 0;
  for (int i = 1; i <= kPasses; ++i) {
    platform::PacePass(0.005);
    ASSERT_EQ(backend_->NowNs(), start + static_cast<uint64_t>(i) * 5 * kMs) << "pass " << i;
    const int64_t ahead = static_cast<int64_t>(backend_->NowNs()) - RealNs();
    most_ahead = std::max(most_ahead, ahead);
    most_behind = std::max(most_behind, -ahead);
  }
  EXPECT_LE(most_ahead, 25 * static_cast<int64_t>(kMs));
  EXPECT_LE(most_behind, 20 * static_cast<int64_t>(kMs));
  // One sleep for several passes: at most a fifth as many sleeps as passes.
  EXPECT_LE(web_fake::ThePage().sleeps.size() - sleeps, static_cast<size_t>(kPasses / 5));
}

INSTANTIATE_TEST_SUITE_P(
    Timers, WebClockPassTest,
    ::testing::Values(Lateness{"OnTime", [](double) { return 0.0; }},
                      Lateness{"AlwaysLate", [](double) { return 1.3; }},
                      Lateness{"SometimesVeryLate",
                               [n = 0](double) mutable { return ++n % 7 == 0 ? 14.0 : 0.4; }}),
    [](const ::testing::TestParamInfo<Lateness>& p) { return std::string(p.param.name); });

// A wait longer than a pass never ends before real time reaches its deadline; with sound the
// clock runs ahead inside it (the sound is rendered ahead), so the feed wakes the program less.
TEST_F(WebClockTest, ALongerWaitEndsInRealTimeAtItsDeadline) {
  Tone tone;
  web_fake::ThePage().audioRate_hz = 48000;
  for (const bool sound : {false, true}) {
    if (sound) {
      backend_->OpenAudio(&tone);
      backend_->Wait(backend_->NowNs() + 20 * kMs, false);  // the sound starts
      ASSERT_EQ(web_fake::ThePage().activations, std::vector<int>{1});
      web_fake::ThePage().aheads.clear();
    }
    const uint64_t deadline = backend_->NowNs() + 300 * kMs;
    const size_t sleeps = web_fake::ThePage().sleeps.size();
    backend_->Wait(deadline, false);
    EXPECT_EQ(backend_->NowNs(), deadline);
    EXPECT_GE(RealNs(), static_cast<int64_t>(deadline));
    const size_t slept = web_fake::ThePage().sleeps.size() - sleeps;
    if (sound) {
      EXPECT_LE(slept, 300u / 30 + 2) << "the feed came back every 10 ms";
      for (int ahead : web_fake::ThePage().aheads) {
        EXPECT_GE(ahead, 0);
        EXPECT_LE(ahead, 25 * 48);
      }
      EXPECT_FALSE(web_fake::ThePage().pushes.empty());
    } else {
      EXPECT_LE(slept, 2u);
    }
  }
}

}  // namespace
