// Whole recorded games replayed on the bench against their goldens, and damaged recordings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/headless/png_io.h"
#include "replay/recording.h"
#include "replay/replay_support.h"
#include "support/bench_process.h"
#include "support/bench_run.h"

namespace {

using replay_support::Outcome;
using replay_support::ReadFile;
using replay_support::RunVorkat;
using replay_support::WriteFile;

const std::string kData = std::string(VORKAT_SOURCE_DIR) + "/tests/replay/data/";

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class ReplayGame : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplayGame, EndsInTheGoldenStateAndPicture) {
  const std::string name = GetParam();
  const std::string dir = bench_support::TempDir(std::string("replay-") + name);
  const Outcome run = RunVorkat(dir, "--headless --replay '" + kData + name + ".vkr'",
                                "state\nshot final.png\nquit\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FirstLine(run.out), FirstLine(ReadFile(kData + name + ".state.json")));
  platform::RgbImage got, want;
  ASSERT_TRUE(platform::bench::ReadPng(dir + "/final.png", got));
  ASSERT_TRUE(platform::bench::ReadPng(kData + name + ".png", want));
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_TRUE(got.rgb == want.rgb) << "the final picture differs from " << name << ".png";
  // The replay played in a scratch folder of its own.
  EXPECT_FALSE(std::filesystem::exists(dir + "/vorkat.hsc"));
}

INSTANTIATE_TEST_SUITE_P(Games, ReplayGame,
                         ::testing::Values("all_options", "bombs_acid", "esc_ends"));

TEST(Replay, ARecordedBenchRunReplaysToTheSameStateAndFile) {
  const std::string dir = bench_support::TempDir("replay-record");
  const std::string script =
      "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\n"
      "key Left\nkey Left\nkey Up\nrun 3\nkey 0\nrun 2\nseed 4242\nkey p\nrun 1\nkey x\nrun 5\n"
      "key Esc\nrun 10\nkey Enter\nrun 3\nkey x\nrun 2\nkey Enter\nrun 2\nstate\n";
  const Outcome recorded = RunVorkat(dir, "--headless --record game.vkr", script + "quit\n");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_TRUE(std::filesystem::exists(dir + "/game.vkr"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/game.vkr.part"));
  const std::string recorded_state = recorded.out.substr(recorded.out.rfind("{\"t\""));
  // The table was shown for a game of no points: a visit that adds no entry writes nothing.
  EXPECT_FALSE(std::filesystem::exists(dir + "/vorkat.hsc"));

  // Replayed elsewhere: the same state, and the user's file there is left alone.
  const std::string other = bench_support::TempDir("replay-record-other");
  WriteFile(other + "/vorkat.hsc", "Zed\r\n 999999 \r\n");
  const Outcome replayed =
      RunVorkat(other, "--headless --replay '" + dir + "/game.vkr'", "state\nquit\n");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(FirstLine(replayed.out), FirstLine(recorded_state));
  EXPECT_EQ(ReadFile(other + "/vorkat.hsc"), "Zed\r\n 999999 \r\n");
}

// A run that ends inside a backend call, as its keys arrive (the window's close button with no
// game listening, or a second close during a game): the replay ends there the same way.
struct EndInside {
  const char* name;
  const char* script;
};

const EndInside kEndsInside[] = {
    {"CloseOutsideAGame", "run 1\nclose\nrun 1\nquit\n"},
    {"SecondCloseInAGame",
     "key Esc\nrun 1\nkey x\nrun 1\nkey x\nrun 1\nkey Enter\nrun 3\nclose\nclose\nrun 1\nquit\n"},
};

class RunEndingInsideACall : public ::testing::TestWithParam<EndInside> {};

TEST_P(RunEndingInsideACall, ReplaysToTheSameEnd) {
  const std::string dir = bench_support::TempDir(std::string("replay-inside-") + GetParam().name);
  const Outcome recorded = RunVorkat(dir, "--headless --record c.vkr", GetParam().script);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_NE(ReadFile(dir + "/c.vkr").find("\nend exit 0 "), std::string::npos);
  ASSERT_NE(ReadFile(dir + "/c.vkr").find(" inside "), std::string::npos);
  const Outcome replayed = RunVorkat(dir, "--headless --replay c.vkr", "quit\n");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(FirstLine(replayed.out), "{\"exit\":0}");
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEndingInsideACall, ::testing::ValuesIn(kEndsInside),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A run that ends inside a call without tokens of its own, just after a whole line of calls,
// leaves that line as its last one: it is checked where it ends, before the program draws on
// (the title's drip draws random numbers in every pass). The recording is a real run's, cut
// there as the run would have ended had `quit` come then.
TEST(Replay, ARunEndingInsideACallRightAfterAWholeLineReplays) {
  const std::string dir = bench_support::TempDir("replay-inside-line-end");
  ASSERT_EQ(RunVorkat(dir, "--headless --record whole.vkr", "key Esc\nrun 18\nquit\n").status, 0);
  auto rec = platform::ParseRecording(ReadFile(dir + "/whole.vkr"), nullptr);
  ASSERT_TRUE(rec.has_value());
  ASSERT_GE(rec->checks.size(), 3u);
  const size_t line = rec->checks.size() - 2;  // a whole line of the drip
  const uint64_t calls = rec->checks[line].callEnd;
  ASSERT_EQ(calls % platform::kCallsPerLine, 0u);
  rec->checks.resize(line + 1);
  uint64_t kept = 0;
  size_t runs = 0;
  while (kept < calls) kept += rec->calls[runs++].count;
  ASSERT_EQ(kept, calls);
  rec->calls.resize(runs);
  const platform::RecordedCall& last = rec->calls.back();
  rec->keys.resize(last.firstKey + last.keyCount);
  rec->callCount = calls;
  rec->endInsideCall_ns = 0;
  rec->lastCall.reset();
  WriteFile(dir + "/cut.vkr", platform::FormatRecording(*rec));
  ASSERT_NE(ReadFile(dir + "/cut.vkr").find(" " + std::to_string(calls) + " inside 0 "),
            std::string::npos);
  const Outcome replayed = RunVorkat(dir, "--headless --replay cut.vkr", "quit\n");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
}

// Another program changes the table while a recorded game runs: the recording holds what the
// game read, and the replay, which has only the table of the start, ends where the run did.
struct TableChange {
  const char* name;
  const char* before;  // bench commands, ending in `state`, before the other program writes
  const char* table;   // what it writes
  const char* after;   // then, ending in `state`
};

const TableChange kTableChanges[] = {
    // During the game: the table fills with better scores, so the name is never asked for.
    {"DuringTheGame",
     "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\nkey 0\nrun 3\n"
     "state\n",
     "Zed\r\n 999999 \r\nZed\r\n 999999 \r\nZed\r\n 999999 \r\nZed\r\n 999999 \r\n"
     "Zed\r\n 999999 \r\nZed\r\n 999999 \r\nZed\r\n 999999 \r\nZed\r\n 999999 \r\n"
     "Zed\r\n 999999 \r\nZed\r\n 999999 \r\n",
     "key Esc\nrun 10\nkey Enter\nrun 2\nkey x\nrun 2\nstate\n"},
    // While the name is typed: the entry goes below the other program's.
    {"AtThePrompt",
     "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\nkey 0\nrun 3\n"
     "key Esc\nrun 10\nkey Enter\nrun 2\nstate\n",
     "Other\r\n 5 \r\n", "text Me\nkey Enter\nrun 2\nstate\n"},
};

class TableChangedDuringAGame : public ::testing::TestWithParam<TableChange> {};

TEST_P(TableChangedDuringAGame, ReplaysAsTheRecordedRunRead) {
  const TableChange& change = GetParam();
  const std::string dir = bench_support::TempDir(std::string("replay-table-") + change.name);
  const auto state = [](const std::string& line) {
    return line.find("\"screen\":") != std::string::npos;
  };
  std::string recorded;
  {
    bench_support::BenchProcess bench({"--record", "game.vkr"}, dir);
    ASSERT_TRUE(bench.Started());
    bench.Send(change.before);
    ASSERT_NE(bench.WaitFor(state), "") << bench.Stderr();
    WriteFile(dir + "/vorkat.hsc", change.table);
    bench.Send(change.after);
    recorded = bench.WaitFor(state);
    ASSERT_NE(recorded, "") << bench.Stderr();
    bench.Send("quit\n");
    ASSERT_EQ(bench.Finish(), 0) << bench.Stderr();
  }
  ASSERT_NE(ReadFile(dir + "/game.vkr").find("\nread vorkat.hsc "), std::string::npos);
  const Outcome replayed = RunVorkat(dir, "--headless --replay game.vkr", "state\nquit\n");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(FirstLine(replayed.out), recorded) << replayed.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableChangedDuringAGame, ::testing::ValuesIn(kTableChanges),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A damaged recording never plays a different game: one line on standard error, status 2.
struct Damage {
  const char* name;
  std::string (*change)(std::string);
  const char* message;
};

const Damage kDamages[] = {
    {"FlippedByte",
     [](std::string s) {
       s[s.size() / 2] ^= 0x01;
       return s;
     },
     "damaged"},
    {"CutInsideALine", [](std::string s) { return s.substr(0, s.size() / 2); }, "cut off"},
    {"NewerVersion", [](std::string s) { return s.replace(s.find(" 1\n"), 3, " 2\n"); },
     "newer than this program reads"},
    {"NotARecording", [](std::string) { return std::string("hello\n"); }, "not a VORKAT recording"},
    {"SwappedLines",
     [](std::string s) {
       const size_t a = s.find("\ne ");
       const size_t b = s.find('\n', a + 1);
       const size_t c = s.find('\n', b + 1);
       return s.substr(0, a + 1) + s.substr(b + 1, c - b) + s.substr(a + 1, b - a) +
              s.substr(c + 1);
     },
     "checksum mismatch"},
};

class DamagedRecording : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRecording, IsRefusedWithOneLineAndStatusTwo) {
  const Damage& damage = GetParam();
  const std::string dir = bench_support::TempDir(std::string("damaged-") + damage.name);
  WriteFile(dir + "/bad.vkr", damage.change(ReadFile(kData + "esc_ends.vkr")));
  const Outcome run = RunVorkat(dir, "--headless --replay bad.vkr", "state\nquit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");  // not a single answer: no game was played
  EXPECT_NE(run.err.find(damage.message), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecording, ::testing::ValuesIn(kDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A recording whose checksums are right but whose keys were changed: the game goes another way,
// and the replay says where instead of playing on.
TEST(Replay, AChangedKeyIsFoundAsADivergence) {
  const std::string dir = bench_support::TempDir("replay-diverged");
  auto rec = platform::ParseRecording(ReadFile(kData + "esc_ends.vkr"), nullptr);
  ASSERT_TRUE(rec.has_value());
  bool changed = false;
  for (std::string& key : rec->keys) {
    if (key == std::string{'\0', 75}) {  // Left becomes Right
      key[1] = 77;
      changed = true;
      break;
    }
  }
  ASSERT_TRUE(changed);
  WriteFile(dir + "/changed.vkr", platform::FormatRecording(*rec));
  const Outcome run = RunVorkat(dir, "--headless --replay changed.vkr", "state\nquit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the replay went another way"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// A program killed while recording leaves FILE.part, whole lines without the end line: the
// replay plays them, says so, hands the bench over and ends with status 2.
TEST(Replay, ARecordingCutShortPlaysItsPartAndSaysSo) {
  const std::string dir = bench_support::TempDir("replay-cut");
  const std::string whole = ReadFile(kData + "esc_ends.vkr");
  const size_t end_line = whole.rfind("\nend ");
  const size_t cut = whole.rfind("\ne ", end_line - 1);
  WriteFile(dir + "/cut.vkr.part", whole.substr(0, cut + 1));
  const Outcome run = RunVorkat(dir, "--headless --replay cut.vkr.part", "state\nquit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\"screen\":"), std::string::npos) << run.out;
}

// A run that crashes while recording: under the sanitizers their death callback ends the file
// with "end crash" and the replay says where it crashed; without them the killed run leaves
// FILE.part, which replays as cut short. Either way status 2, never another game.
TEST(Replay, ACrashedRunLeavesARecordingThatSaysSo) {
  const std::string dir = bench_support::TempDir("replay-crash");
  const std::string command = "cd '" + dir + "' && (sleep 2 | '" + VORKAT_BINARY +
                              "' --headless --record c.vkr >/dev/null 2>&1 & pid=$!; sleep 1; "
                              "kill -SEGV $pid; wait $pid) 2>/dev/null";
  ASSERT_NE(std::system(command.c_str()), -1);  // the shell ran; the killed run's status varies
  const bool sanitized = std::filesystem::exists(dir + "/c.vkr");
  const std::string file = sanitized ? "c.vkr" : "c.vkr.part";
  ASSERT_TRUE(std::filesystem::exists(dir + "/" + file));
  if (sanitized) {
    EXPECT_NE(ReadFile(dir + "/c.vkr").find("\nend crash "), std::string::npos);
  }
  const Outcome run = RunVorkat(dir, "--headless --replay " + file, "quit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(sanitized ? "crashed inside its backend" : "cut short"), std::string::npos)
      << run.err;
}

TEST(Replay, RecordAndReplayTogetherAreRefused) {
  const std::string dir = bench_support::TempDir("replay-both");
  const Outcome run = RunVorkat(dir, "--headless --record a.vkr --replay b.vkr", "quit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot be used together"), std::string::npos) << run.err;
}

}  // namespace
