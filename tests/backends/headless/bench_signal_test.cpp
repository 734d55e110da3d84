// A bench ended by SIGTERM or SIGHUP ends as `quit` does: its recording whole, its table kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/bench_process.h"
#include "support/bench_run.h"

namespace {

// Through the intro, the title and the menu into a game, one fast drop (a point), Esc, Enter
// on the score box, a name for the table.
constexpr const char* kOneEntry =
    "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\nkey 0\nrun 3\n"
    "key Esc\nrun 10\nkey Enter\nrun 2\ntext signal\nkey Enter\nrun 2\nstate\n";

bool IsState(const std::string& line) {
  return line.find("\"highscores\":[") != std::string::npos;
}

class BenchSignal : public ::testing::TestWithParam<int> {};

TEST_P(BenchSignal, WhileWaitingForACommandEndsWithStatusZeroAndAWholeRecording) {
  const int signal = GetParam();
  const std::string dir = bench_support::TempDir("bench-signal-" + std::to_string(signal));
  bench_support::BenchProcess bench({"--record", "r.vkr"}, dir);
  ASSERT_TRUE(bench.Started());
  bench.Send(kOneEntry);
  const std::string state = bench.WaitFor(IsState);
  ASSERT_NE(state.find("{\"name\":\"signal\",\"score\":1}"), std::string::npos) << state;
  ASSERT_EQ(::kill(bench.Pid(), signal), 0);
  // It ends by itself, with the exit line, before its input ends.
  EXPECT_EQ(bench.WaitFor([](const std::string& line) { return line == "{\"exit\":0}"; }),
            "{\"exit\":0}");
  EXPECT_EQ(bench.Finish(), 0);
  EXPECT_EQ(bench.Stderr(), "");
  EXPECT_EQ(bench_support::ReadFile(dir + "/vorkat.hsc").substr(0, 13), "signal\r\n 1 \r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/r.vkr.part"));
  ASSERT_TRUE(std::filesystem::exists(dir + "/r.vkr"));
  // The recording plays to the same end.
  const std::string other = bench_support::TempDir("bench-signal-replay-" + std::to_string(signal));
  const bench_support::BenchRun replay =
      bench_support::RunBench({"--replay", dir + "/r.vkr"}, "state\nquit\n", 120, other);
  EXPECT_EQ(replay.status, 0);
  ASSERT_FALSE(replay.lines.empty());
  EXPECT_EQ(replay.lines[0], state);
}

INSTANTIATE_TEST_SUITE_P(Signals, BenchSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(param_info.param == SIGTERM ? "Term" : "Hup");
                         });

}  // namespace
