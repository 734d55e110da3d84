// Two real programs sharing one highscore table: both entries stay, a prompt holds no lock, and
// a program kept waiting for the lock says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
  EXPECT_EQ(bench_support::ReadFile(dir + "/vorkat.hsc").substr(0, both.size()), both);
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
  EXPECT_EQ(bench_support::ReadFile(dir + "/vorkat.hsc").substr(0, 11), "held\r\n 1 \r\n");
  EXPECT_EQ(bench.Finish(), 0);
  EXPECT_EQ(bench.Stderr(), "");  // a wait shorter than a second says nothing
}

// A process that takes the lock on `path` and stops itself (as a program stopped in a terminal
// while it writes the table); killed when the test ends.
class StoppedHolder {
 public:
  explicit StoppedHolder(const std::string& path) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      ::raise(SIGSTOP);
      ::_exit(0);  // going on releases the lock
    }
    int status = 0;
    stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StoppedHolder(const StoppedHolder&) = delete;
  StoppedHolder& operator=(const StoppedHolder&) = delete;

  bool Stopped() const { return stopped_; }
  void Continue() const { ::kill(pid_, SIGCONT); }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

TEST(SharedTable, AProgramKeptWaitingForTheLockSaysSoOnceAndSavesWhenItComesFree) {
  const std::string dir = bench_support::TempDir("table-lock-stopped");
  BenchProcess bench({}, dir);
  ReachThePrompt(bench);
  StoppedHolder holder(dir + "/.vorkat.hsc.lock");
  ASSERT_TRUE(holder.Stopped());
  bench.Send("text waited\nkey Enter\nrun 2\nstate\n");
  const std::string notice =
      "vorkat: waiting for vorkat.hsc: another VORKAT holds its lock ./.vorkat.hsc.lock\n";
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       bench.Stderr().empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(bench.Stderr(), notice);
  // It keeps waiting, with nothing more to say, and writes nothing meanwhile.
  EXPECT_EQ(bench.WaitFor(AnyState, 1.5), "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/vorkat.hsc"));
  holder.Continue();
  EXPECT_NE(bench.WaitFor(AnyState), "");
  EXPECT_EQ(bench_support::ReadFile(dir + "/vorkat.hsc").substr(0, 13), "waited\r\n 1 \r\n");
  EXPECT_EQ(bench.Finish(), 0);
  EXPECT_EQ(bench.Stderr(), notice);
}

}  // namespace
