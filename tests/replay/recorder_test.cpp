// The recorder around a backend that renders the sound on the program's thread and wakes late.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/backend.h"
#include "replay/audio_tap.h"
#include "replay/game_recorder.h"
#include "replay/record_replay.h"
#include "support/bench_run.h"

namespace {

using platform::AudioTap;

// Counts the samples it renders: the tone generator's position.
class CountingSource final : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int) override {
    for (int i = 0; i < frames; ++i) out[i] = 0.5f;
    rendered += static_cast<uint64_t>(frames);
  }
  uint64_t rendered = 0;
};

// Like a silent window: each wait ends `late_ns` after its deadline, and the backend then
// advances its sound source on the program's thread up to its own clock.
class LateBackend final : public platform::Backend {
 public:
  explicit LateBackend(uint64_t late_ns) : late_ns_(late_ns) {}
  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return 0; }
  void Wait(uint64_t deadline_ns, bool) override {
    if (deadline_ns > now_ns_) now_ns_ = deadline_ns + late_ns_;
    if (!source_) return;
    float buffer[512];
    while (pulled_ < AudioTap::SamplesAt(now_ns_)) {
      const auto n = static_cast<int>(
          std::min<uint64_t>(std::size(buffer), AudioTap::SamplesAt(now_ns_) - pulled_));
      source_->Render(buffer, n, AudioTap::kRate_hz);
      pulled_ += static_cast<uint64_t>(n);
    }
  }
  bool OpenAudio(platform::AudioSource* source) override {
    source_ = source;
    return false;
  }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}

 private:
  uint64_t late_ns_;
  uint64_t now_ns_ = 0;
  uint64_t pulled_ = 0;
  platform::AudioSource* source_ = nullptr;
};

// The whole-run recorder and the one of each game (outside a game, and recording one).
std::unique_ptr<platform::Backend> MakeEither(int which, uint64_t late_ns) {
  auto inner = std::make_unique<LateBackend>(late_ns);
  if (which == 0) {
    platform::RecordOptions options;
    options.path = bench_support::TempDir("recorder-late") + "/late.vkr";
    options.origin = "window";
    options.program = "test";
    return platform::MakeRecorder(std::move(inner), options);
  }
  platform::GameRecorderOptions options;
  options.origin = "window";
  options.program = "test";
  auto recorder = platform::MakeGameRecorder(std::move(inner), options);
  if (which == 2) platform::BeginGameRecording({"1"});
  return recorder;
}

// However late the backend wakes, the generator stands where the recorded clock puts it at the
// end of every call: a replay, which has only that clock, renders the same samples by then.
// (A wait ending less than 3 ms late is recorded at its deadline.)
TEST(Recorder, TheSoundNeverRunsAheadOfTheRecordedClock) {
  for (const int which : {0, 1, 2})
    for (const uint64_t late_ns : {uint64_t{0}, uint64_t{2'000'000}, uint64_t{40'000'000}}) {
      SCOPED_TRACE(::testing::Message() << "recorder " << which << ", " << late_ns << " ns late");
      auto recorder = MakeEither(which, late_ns);
      ASSERT_NE(recorder, nullptr);
      CountingSource source;
      recorder->OpenAudio(&source);
      uint64_t deadline_ns = 0;
      for (int pass = 0; pass < 5; ++pass) {
        deadline_ns = recorder->NowNs() + 16'666'667;
        recorder->Wait(deadline_ns, true);
        EXPECT_EQ(source.rendered, AudioTap::SamplesAt(recorder->NowNs())) << "pass " << pass;
      }
      EXPECT_EQ(recorder->NowNs() > deadline_ns, late_ns > 3'000'000);
      recorder->Shutdown(0);
    }
}

}  // namespace
