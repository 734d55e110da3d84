// The menu and the highscore table through the real program on the bench, in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bench_run.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::WriteBytes;

struct BenchRun {
  int status = -1;
  std::string output;
};

// Runs `vorkat --headless` in the current directory with `script` on its standard input.
BenchRun RunBench(const std::string& script) {
  const bench_support::BenchRun run = bench_support::RunBench({}, script);
  BenchRun result{run.status, ""};
  for (const std::string& line : run.lines) result.output += line + "\n";
  return result;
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
