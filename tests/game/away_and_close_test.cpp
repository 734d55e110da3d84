// What the window's focus, its close button and held keys do to a game, through the real
// program's bench (`focus`, `close`, `press` and `release` stand for the desktop's events).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "support/bench_run.h"

namespace {

using nlohmann::json;

// From the first menu to a falling first piece near the top of the well: a key at READY and
// one that cuts the spark short.
const char* const kToTheGame =
    "seed 5\nrun 1\nkey esc\nkey x\nkey x\nrun 2\nkey enter\nrun 3\nkey x\nrun 0.1\nkey x\nrun "
    "0.2\n";

struct Session {
  int status = -1;
  std::vector<json> states;      // the answers to `state`, in order
  std::vector<std::string> all;  // every answer line
};

Session RunSession(const std::string& script, const std::vector<std::string>& args = {}) {
  const bench_support::BenchRun run =
      bench_support::RunBench(args, script, 60, bench_support::TempDir("away_and_close"));
  Session s{run.status, {}, run.lines};
  for (const std::string& line : run.lines) {
    const json answer = json::parse(line, nullptr, false);
    if (answer.is_object() && answer.contains("screen")) s.states.push_back(answer);
  }
  return s;
}

std::string Dump(const Session& s) {
  std::string out = "status " + std::to_string(s.status) + "\n";
  for (const std::string& a : s.all) out += a.substr(0, 160) + "\n";
  return out;
}

class AwayAndCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(VORKAT_BINARY)) << "build the vorkat program first";
  }
};

TEST_F(AwayAndCloseTest, LeavingTheWindowPausesTheGameUntilAKeyNotUntilTheReturn) {
  const Session s = RunSession(std::string(kToTheGame) +
                               "state\nfocus off\nrun 1\nstate\nfocus on\nrun 2\nstate\npalette\n"
                               "key x\nrun 1\nstate\npalette\nquit\n");
  ASSERT_EQ(s.states.size(), 4u) << Dump(s);
  EXPECT_EQ(s.states[0]["screen"], "game");
  EXPECT_EQ(s.states[1]["screen"], "pause");
  EXPECT_EQ(s.states[2]["screen"], "pause") << "coming back does not resume by itself";
  EXPECT_EQ(s.states[2]["y"], s.states[1]["y"]) << "the piece stands still";
  EXPECT_EQ(s.states[3]["screen"], "game");
  // The pause key's grey palette while paused, the standard colours after the key.
  const std::vector<std::string> palettes = bench_support::LinesStartingWith(
      bench_support::BenchRun{s.status, s.all, false}, "{\"registers\"");
  ASSERT_EQ(palettes.size(), 2u);
  EXPECT_EQ(json::parse(palettes[0])["registers"][1], json::array({4, 4, 4}));
  EXPECT_EQ(json::parse(palettes[1])["registers"][1], json::array({0, 0, 42}));
}

TEST_F(AwayAndCloseTest, WithTheFocusPauseOffLeavingChangesNothing) {
  const Session s =
      RunSession(std::string(kToTheGame) + "focus off\nrun 2\nstate\nquit\n", {"--no-focus-pause"});
  ASSERT_EQ(s.states.size(), 1u) << Dump(s);
  EXPECT_EQ(s.states[0]["screen"], "game");
}

TEST_F(AwayAndCloseTest, TheFirstCloseInAGameEndsItWithTheGameOverBoxTheSecondEndsTheProgram) {
  const struct {
    const char* name;
    const char* before_close;  // where the game is when the close comes
  } cases[] = {
      {"falling piece", ""},
      {"paused", "key p\nrun 1\n"},
      {"boss key", "key F10\nrun 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Session s = RunSession(std::string(kToTheGame) + c.before_close +
                                 "close\nrun 4\nstate\nclose\nrun 1\nstate\nquit\n");
    EXPECT_EQ(s.status, 0) << Dump(s);
    ASSERT_EQ(s.states.size(), 2u) << Dump(s);
    EXPECT_EQ(s.states[0]["screen"], "gameover") << Dump(s);
    // The second close answers with the exit at once: right after the game-over state.
    const auto exit_line = std::find(s.all.begin(), s.all.end(), "{\"exit\":0}");
    ASSERT_NE(exit_line, s.all.end()) << Dump(s);
    EXPECT_EQ(json::parse(*(exit_line - 1))["screen"], "gameover") << Dump(s);
  }
}

TEST_F(AwayAndCloseTest, ACloseAtTheStartPromptSkipsTheSparkAndEndsTheGame) {
  // The song's line plays out before the box, as at every game's end.
  const Session s = RunSession(
      "seed 5\nrun 1\nkey esc\nkey x\nkey x\nrun 2\nkey enter\nrun 3\nstate\n"
      "close\nrun 4\nstate\nquit\n");
  ASSERT_EQ(s.states.size(), 2u) << Dump(s);
  EXPECT_EQ(s.states[0]["screen"], "ready");
  EXPECT_EQ(s.states[1]["screen"], "gameover");
}

TEST_F(AwayAndCloseTest, ACloseOutsideAGameEndsTheProgramAtOnce) {
  const Session s =
      RunSession("run 1\nkey esc\nkey x\nkey x\nrun 2\nstate\nclose\nrun 5\nstate\nquit\n");
  EXPECT_EQ(s.status, 0);
  ASSERT_GE(s.states.size(), 1u) << Dump(s);
  EXPECT_EQ(s.states[0]["screen"], "menu");
  const auto exit_line = std::find(s.all.begin(), s.all.end(), "{\"exit\":0}");
  ASSERT_NE(exit_line, s.all.end()) << Dump(s);
  EXPECT_EQ(json::parse(*(exit_line - 1))["screen"], "menu") << "the close answers with the exit";
}

TEST_F(AwayAndCloseTest, AHeldKeyRepeatsAfterHalfASecondThenElevenTimesASecond) {
  const struct {
    const char* key;
    const char* held_s;
    int columns;  // how far the piece moved left
    int rows;     // how far it fell (-1: as it falls by itself meanwhile)
  } cases[] = {
      {"Left", "0.1", 1, -1},
      // The press and four repeats, at 500, 592, 683 and 775 ms.
      {"Left", "0.8", 5, -1},
      // The press and eleven repeats (the last at 1417 ms), each a row, and one row of its own
      // fall in the half second before the first repeat.
      {"Down", "1.5", 0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " held " + c.held_s + " s");
    const Session s = RunSession(std::string(kToTheGame) + "state\npress " + c.key + "\nrun " +
                                 c.held_s + "\nrelease " + c.key + "\nstate\nrun 1\nstate\nquit\n");
    ASSERT_EQ(s.states.size(), 3u) << Dump(s);
    const json& before = s.states[0];
    const json& after = s.states[1];
    EXPECT_EQ(before["x"][0].get<int>() - after["x"][0].get<int>(), c.columns);
    if (c.rows >= 0) {
      EXPECT_EQ(after["y"][0].get<int>() - before["y"][0].get<int>(), c.rows);
    }
    EXPECT_EQ(s.states[2]["x"], after["x"]) << "nothing repeats after the release";
  }
}

}  // namespace
