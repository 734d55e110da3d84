// The bench backend's virtual time: runs, waits, keys from the script and the sound it renders.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "backends/headless/bench_backend.h"
#include "machine/display.h"
#include "machine/keys.h"

namespace {

constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kForever = UINT64_MAX;

// Each script ends in a run far longer than the test waits, so that the bench never reaches
// the end of its input (which would end the test program).
class StreamBench : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    in_.str(script + "run 1000000\n");
    bench_ = platform::bench::MakeStreamBench(in_, out_, 43200);
    platform::SetBackend(bench_.get());
    platform::SetMode(platform::Mode::Mode640x480);
  }
  // The answers written so far, taken.
  std::string Answers() {
    std::string s = out_.str();
    out_.str("");
    return s;
  }
  std::istringstream in_;
  std::ostringstream out_;
  std::unique_ptr<platform::Backend> bench_;
};

TEST_F(StreamBench, CommandsBeforeTheFirstRunRunAtTheFirstWait) {
  Start("key a\nbogus\nrun 2\nkey b\n");
  EXPECT_EQ(Answers(), "");  // nothing read before the program waits
  bench_->Wait(kForever, true);
  EXPECT_EQ(Answers(), "{\"ok\":true}\n{\"error\":\"unknown command bogus\"}\n");
  EXPECT_EQ(bench_->NowNs(), 0u);  // woken by the queued key at once
  EXPECT_EQ(platform::KeyPoll(), "a");
  // A wait for a key with no deadline jumps to the run's end, where the next key comes.
  bench_->Wait(kForever, true);
  EXPECT_EQ(Answers(), "{\"t\":2}\n{\"ok\":true}\n");
  EXPECT_EQ(bench_->NowNs(), 2 * kSecond);
  EXPECT_EQ(platform::KeyPoll(), "b");
  bench_->Wait(3 * kSecond, true);
  EXPECT_EQ(bench_->NowNs(), 3 * kSecond);
  EXPECT_EQ(Answers(), "");
}

TEST_F(StreamBench, DeadlinesInsideARunAdvanceExactly) {
  Start("run 1\nrun 0.5\n");
  uint64_t deadline = 0;
  for (int pass = 0; pass < 300; ++pass) bench_->Wait(deadline += 5'000'000, true);  // 5 ms
  EXPECT_EQ(bench_->NowNs(), 1'500'000'000u);
  EXPECT_EQ(Answers(), "{\"t\":1}\n{\"t\":1.5}\n");
  bench_->Wait(0, true);  // a deadline already passed returns at once
  EXPECT_EQ(bench_->NowNs(), 1'500'000'000u);
}

TEST_F(StreamBench, KeysTypedAtARunsEndWakeOnlyAKeyWait) {
  Start("run 1\nkey x\nrun 1\nkey y\nrun 1\n");
  bench_->Wait(10 * kSecond, true);
  EXPECT_EQ(bench_->NowNs(), 1 * kSecond);
  EXPECT_EQ(Answers(), "{\"t\":1}\n{\"ok\":true}\n");
  // A wait that does not wake on keys sleeps through the next run's end and its key.
  bench_->Wait(2500 * kSecond / 1000, false);
  EXPECT_EQ(bench_->NowNs(), 2500 * kSecond / 1000);
  EXPECT_EQ(Answers(), "{\"t\":2}\n{\"ok\":true}\n");
  EXPECT_EQ(platform::QueuedKeys(), 2);
}

TEST_F(StreamBench, RunZeroAnswersAtTheNextWait) {
  Start("run 0\nstate\nrun 1\n");
  bench_->Wait(kSecond / 2, true);
  const std::string answers = Answers();
  EXPECT_EQ(answers.rfind("{\"t\":0}\n{\"t\":0,", 0), 0u) << answers;
  EXPECT_EQ(bench_->NowNs(), kSecond / 2);
}

class Counter : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int) override {
    for (int i = 0; i < frames; ++i) out[i] = 0;
    frames_ += frames;
  }
  long frames_ = 0;
};

TEST_F(StreamBench, SoundIsRenderedAsVirtualTimeAdvances) {
  Start("run 10\nkey k\n");
  bench_->Wait(kSecond / 2, false);
  Counter source;
  EXPECT_TRUE(bench_->OpenAudio(&source));
  bench_->Wait(kSecond, false);
  EXPECT_EQ(source.frames_, 24'000);
  bench_->Wait(kForever, true);  // to the run's end, where a key comes
  EXPECT_EQ(source.frames_, 9 * 48'000 + 24'000);
  EXPECT_EQ(bench_->NowNs(), 10 * kSecond);
}

TEST_F(StreamBench, ShutdownWritesTheExitLineOnce) {
  Start("");
  in_.str("");  // nothing more to read
  EXPECT_FALSE(bench_->RunInteractiveShell());
  EXPECT_DOUBLE_EQ(bench_->StartSecondsSinceMidnight(), 43200.0);
  bench_->Shutdown(3);
  bench_->Shutdown(3);
  EXPECT_EQ(Answers(), "{\"exit\":3}\n");
}

TEST_F(StreamBench, AfterTheExitTheFinalScreenIsStillReadBackUntilQuit) {
  Start("run 1\nstate\nkey a\nrun 1\npixel 640 0\ntext x\nquit\nstate\n");
  bench_->Wait(kSecond / 2, false);
  bench_->Shutdown(0);
  const std::string answers = Answers();
  const std::string ended = "{\"error\":\"the program has ended: ";
  EXPECT_EQ(answers.rfind("{\"exit\":0}\n{\"t\":0.5,\"mode\":\"640x480\",", 0), 0u) << answers;
  EXPECT_NE(answers.find("}\n" + ended + "key does nothing now\"}\n" + ended +
                         "run does nothing now\"}\n{\"attr\":-1,\"rgb\":null}\n" + ended +
                         "text does nothing now\"}\n"),
            std::string::npos)
      << answers;
  EXPECT_EQ(answers.find("\"mode\"", answers.find("attr")), std::string::npos) << answers;
  EXPECT_EQ(platform::QueuedKeys(), 0);
}

}  // namespace
