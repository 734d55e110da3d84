// A whole run played with a pad's buttons on the bench: through the title and the menus into a
// game, and on to the name prompt and the table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bench_run.h"

namespace {

using nlohmann::json;

// A tap of `button`: down, then up.
std::string Tap(const std::string& button) {
  return "pad down " + button + "\npad up " + button + "\n";
}

std::vector<json> States(const bench_support::BenchRun& run) {
  std::vector<json> states;
  for (const std::string& line : bench_support::LinesStartingWith(run, "{\"t\":")) {
    const json state = json::parse(line);
    if (state.contains("screen")) states.push_back(state);
  }
  return states;
}

TEST(GamepadGame, APadAloneGoesFromTheTitleThroughAGameToTheTable) {
  const std::string dir = bench_support::TempDir("gamepad-game");
  std::string script =
      "run 0.5\n" + Tap("b") + "run 5\n" + Tap("a") + "run 5\n" + Tap("a") + "run 5\nstate\n";
  // B in the main menu does not end the program (Esc would); B leaves the setup.
  script += Tap("b") + "run 2\nstate\n" + Tap("down") + Tap("a") + "run 1\nstate\n" + Tap("b") +
            "run 1\nstate\n";
  // Start chooses START, A starts at READY, the d-pad held moves the piece all the way left.
  script += "seed 12345\n" + Tap("up") + Tap("start") + "run 2\nstate\n" + Tap("a") +
            "run 3\nstate\npad down left\nrun 0.8\npad up left\nstate\n";
  // B drops fast (a point a landing), Start pauses and goes on, Back ends the game.
  for (int i = 0; i < 3; ++i) script += Tap("b") + "run 2\n";
  script += "state\n" + Tap("start") + "run 1\nstate\n" + Tap("start") + "run 1\nstate\n" +
            Tap("back") + "run 5\nstate\n";
  // Start at the score box, and to end the name at the prompt; A leaves the table.
  script += Tap("start") + "run 3\nstate\ntext Pad\n" + Tap("start") + "run 2\nstate\n" + Tap("a") +
            "run 2\nstate\nquit\n";
  const bench_support::BenchRun run = bench_support::RunBench({}, script, 60, dir);
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0);
  for (const std::string& line : run.lines) EXPECT_EQ(line.find("error"), std::string::npos);

  const std::vector<json> states = States(run);
  std::vector<std::string> screens;
  for (const json& s : states) screens.push_back(s["screen"]);
  EXPECT_EQ(screens, (std::vector<std::string>{"menu", "menu", "setup", "menu", "ready", "game",
                                               "game", "game", "pause", "game", "gameover",
                                               "highscores", "highscores", "menu"}));
  ASSERT_EQ(states.size(), 14u);
  EXPECT_EQ(states[6]["x"][0], 2) << "the held d-pad moved the piece to the wall";
  EXPECT_EQ(states[7]["points"], 3);
  EXPECT_EQ(states[12]["highscores"][0]["name"], "Pad");
  EXPECT_EQ(states[12]["highscores"][0]["score"], 3);
}

TEST(GamepadGame, TheBenchRefusesWhatIsNoPadButton) {
  const bench_support::BenchRun run = bench_support::RunBench(
      {}, "pad down select\npad press a\npad stick 2 0\npad stick nan 0\npad\nquit\n");
  ASSERT_EQ(run.lines.size(), 6u);  // and the exit
  EXPECT_EQ(run.lines[0], R"({"error":"pad: unknown button select"})");
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(run.lines[i],
              R"x({"error":"pad: expected down BUTTON, up BUTTON or stick X Y (each -1..1)"})x");
  }
}

}  // namespace
