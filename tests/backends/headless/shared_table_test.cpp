// Two real programs sharing one highscore table: both entries stay, and a prompt holds no lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/bench_process.h"
#include "support/bench_run.h"

namespace {

using bench_support::BenchProcess;

// Through the intro, the title and the menu into a game, one fast drop (a landing earns a
// point), Esc, Enter on the score box: the table asks for a name.
constexpr const char* kToThePrompt =
    "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\nkey 0\nrun 3\n"
    "key Esc\nrun 10\nkey Enter\nrun 2\nstate\n";

bool OnTheTable(const std::string& line) {
  return line.find("\"screen\":\"highscores\"") != std::string::npos;
}

bool AnyState(const std::string& line) {
  return line.find("\"highscores\":[") != std::string::npos;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReachThePrompt(BenchProcess& bench) {
  ASSERT_TRUE(bench.Started());
  bench.Send(kToThePrompt);
  ASSERT_NE(bench.WaitFor(OnTheTable), "") << bench.Stderr();
}

std::string EnterName(BenchProcess& bench, const std::string& name) {
  bench.Send("text " + name + "\nkey Enter\nrun 2\nstate\n");
  return bench.WaitFor(AnyState);
}

TEST(SharedTable, AnEntryWrittenWhileAnotherProgramWaitsAtItsPromptStays) {
  const std::string dir = bench_support::TempDir("shared-table");
  BenchProcess first({}, dir);
  BenchProcess second({}, dir);
  ReachThePrompt(first);
  ReachThePrompt(second);
  // The second saves its entry while the first, which read the table before, still waits.
  EXPECT_NE(EnterName(second, "second"), "");
  const std::string state = EnterName(first, "first");
  EXPECT_NE(state.find("{\"name\":\"second\",\"score\":1},{\"name\":\"first\",\"score\":1}"),
            std::string::npos)
      << state;
  const std::string both = "second\r\n 1 \r\nfirst\r\n 1 \r\n\r\n 0 \r\n";
  EXPECT_EQ(ReadAll(dir + "/vorkat.hsc").substr(0, both.size()), both);
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(first.Stderr(), "");
  EXPECT_EQ(second.Stderr(), "");
}

TEST(SharedTable, AProgramAtItsPromptHoldsNoLockAndWritesOnlyUnderIt) {
  const std::string dir = bench_support::TempDir("table-lock");
  BenchProcess bench({}, dir);
  ReachThePrompt(bench);
  const int lock = ::open((dir + "/.vorkat.hsc.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  // Free while the name is typed...
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  // ...and the entry waits for it.
  bench.Send("text held\nkey Enter\nrun 2\nstate\n");
  EXPECT_EQ(bench.WaitFor(AnyState, 0.5), "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/vorkat.hsc"));
  ::close(lock);
  EXPECT_NE(bench.WaitFor(AnyState), "");
  EXPECT_EQ(ReadAll(dir + "/vorkat.hsc").substr(0, 11), "held\r\n 1 \r\n");
  EXPECT_EQ(bench.Finish(), 0);
}

}  // namespace
