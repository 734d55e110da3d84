// The menu and the highscore table through the real program on the bench, in a scratch folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "screen_support.h"

namespace {

using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::WriteBytes;

struct BenchRun {
  int status = -1;
  std::string output;
};

// Runs `vorkat --headless` in the current directory with `script` on its standard input.
BenchRun RunBench(const std::string& script, double timeout_s = 60) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(VORKAT_BINARY, "vorkat", "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] ssize_t written = ::write(in[1], script.data(), script.size());
  ::close(in[1]);
  BenchRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  char buffer[4096];
  for (;;) {
    pollfd fd{out[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(&fd, 1, 200) <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(BenchFlow, HighscoreFromTheMenuKeepsTheFileAndEscEndsTheProgram) {
  if (!std::filesystem::exists(VORKAT_BINARY)) GTEST_SKIP() << "vorkat is not built";
  ScratchDirectory dir;
  std::string file = "Alice\r\n 123456 \r\nBob\r\n 61728 \r\n";
  for (int i = 0; i < 8; ++i) file += "\r\n 0 \r\n";
  WriteBytes("vorkat.hsc", file);
  const BenchRun run = RunBench(
      "key esc\nrun 1\nkey enter\nkey enter\nrun 1\n"  // past the intro and the title
      "state\n"
      "key down\nkey down\nkey down\nkey enter\nrun 2\n"  // HIGHSCORE
      "state\n"
      "key x\nrun 1\n"
      "state\n"
      "key esc\nrun 5\n"  // the credits
      "key x\nrun 1\n");  // the farewell screen, and the end
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\"screen\":\"menu\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"screen\":\"highscores\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"highscores\":[{\"name\":\"Alice\",\"score\":123456},{\"name\":"
                            "\"Bob\",\"score\":61728},{\"name\":\"\",\"score\":0}"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadBytes("vorkat.hsc"), file);  // shown without an entry, rewritten unchanged
}

}  // namespace
