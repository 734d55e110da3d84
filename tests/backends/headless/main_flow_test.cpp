// The main flow through the real program: intro and title once, then menu, game and menu again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bench_run.h"

namespace {

using bench_support::BenchRun;
using bench_support::RunBench;

std::string Screens(const BenchRun& run) {
  std::string screens;
  for (const std::string& line : bench_support::LinesStartingWith(run, "{\"t\"")) {
    const size_t at = line.find("\"screen\":\"");
    if (at == std::string::npos) continue;
    const size_t from = at + 10;
    screens += line.substr(from, line.find('"', from) - from) + " ";
  }
  return screens;
}

TEST(MainFlowBench, IntroAndTitleComeOnlyBeforeTheFirstMenu) {
  const std::string dir = bench_support::TempDir("main_flow");
  const BenchRun run = RunBench({},
                                "run 0.5\nstate\n"
                                "key Esc\nrun 1\nstate\n"       // past the intro
                                "key x\nkey x\nrun 1\nstate\n"  // past both phases of the title
                                "key Enter\nrun 1\nstate\n"     // START: the READY prompt
                                "key x\nrun 3\nstate\n"         // the game runs
                                "key Esc\nrun 3\nstate\n"       // the game-over box
                                "key Enter\nrun 3\nstate\n"     // the table (no place for 0)
                                "key Enter\nrun 2\nstate\n"     // back to the menu
                                "key Enter\nrun 1\nstate\n",    // START again: no intro
                                120, dir);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  const std::string screens = Screens(run);
  EXPECT_EQ(screens.find("intro"), 0u) << screens;
  EXPECT_NE(screens.find("title"), std::string::npos) << screens;
  const size_t game = screens.find("game ");
  ASSERT_NE(game, std::string::npos) << screens;
  EXPECT_EQ(screens.find("intro", game), std::string::npos) << screens;
  EXPECT_EQ(screens.find("title", game), std::string::npos) << screens;
  EXPECT_NE(screens.find("menu", screens.find("highscores")), std::string::npos) << screens;
}

TEST(MainFlowBench, TheGamesQuitKeyEndsTheProgramAtOnce) {
  const std::string dir = bench_support::TempDir("quit_key");
  const BenchRun run = RunBench({},
                                "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\n"
                                "key x\nrun 2\nstate\nkey t\nrun 5\nstate\n",
                                60, dir);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "{\"exit\":0}");
  // The last state is answered after the exit, on the game's screen it was quit from.
  EXPECT_NE(run.lines.back().find("\"screen\":\"game\""), std::string::npos) << run.lines.back();
  EXPECT_FALSE(std::filesystem::exists(dir + "/vorkat.hsc"));  // no highscore was asked for
}

}  // namespace
