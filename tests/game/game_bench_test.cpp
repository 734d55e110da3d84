// Whole games through the real program's headless bench: a game that fills up and ends, the
// shell key without a terminal, and the quit key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bench_run.h"

namespace {

struct Session {
  int status = -1;
  std::vector<std::string> answers;
};

// Runs the program with `script` as its bench script, in a fresh folder (the highscore file
// goes there).
Session RunScript(const std::string& name, const std::string& script) {
  const std::string dir = bench_support::TempDir("game_" + name);
  std::ofstream(dir + "/script.bench") << script;
  const bench_support::BenchRun run =
      bench_support::RunBench({"--script", "script.bench"}, "", 60, dir);
  return Session{run.status, run.lines};
}

// From the first menu to a falling first piece: Esc ends the intro, a key each of the title's
// two phases, START, and a key at READY.
const char* const kToTheGame =
    "run 1\nkey esc\nkey x\nkey x\nrun 2\nkey enter\nrun 3\nstate\nkey x\nrun 4\nstate\n";

std::string Dump(const Session& s) {
  std::string out = "status " + std::to_string(s.status) + "\n";
  for (const std::string& a : s.answers) out += a.substr(0, 400) + "\n";
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class GameBenchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(VORKAT_BINARY)) << "build the vorkat program first";
  }
};

TEST_F(GameBenchTest, PiecesDroppedInTheMiddleFillTheWellAndEndTheGame) {
  std::string script = kToTheGame;
  for (int i = 0; i < 40; ++i) script += "key 0\nrun 2\n";
  script += "state\n";
  const Session s = RunScript("fill", script);
  ASSERT_EQ(s.status, 0) << Dump(s);
  ASSERT_GE(s.answers.size(), 12u) << Dump(s);
  const std::string& ready = s.answers[7];
  EXPECT_TRUE(Has(ready, "\"screen\":\"ready\"")) << ready.substr(0, 200);
  const std::string& game = s.answers[10];
  EXPECT_TRUE(Has(game, "\"screen\":\"game\"")) << game.substr(0, 200);
  EXPECT_TRUE(Has(game, "\"fallInterval\":0.35"));
  // ARMY is on: the soldier is somewhere in the well.
  EXPECT_TRUE(Has(game, "\"soldier\":{\"column\":"));
  EXPECT_FALSE(Has(game, "\"soldier\":{\"column\":0,\"row\":0"));
  EXPECT_TRUE(Has(game, "\"helicopter\":{\"present\":"));
  const std::string& end = s.answers[s.answers.size() - 2];
  EXPECT_TRUE(Has(end, "\"screen\":\"gameover\"")) << end.substr(0, 200);
  // The stack stands in the middle columns up into the spawn rows 1..4 (which of them depends on
  // the piece that was blocked); no row was ever full.
  EXPECT_TRUE(Has(end, "\"lines\":0"));
  const size_t rows = end.find("\"playfield\":[\"");
  ASSERT_NE(rows, std::string::npos);
  EXPECT_EQ(end.substr(rows + 14, 12).substr(0, 5), "00000") << end.substr(rows, 60);
  EXPECT_TRUE(Has(end.substr(rows, 14 + 4 * 12 + 3 * 3), "1")) << end.substr(rows, 80);
}

TEST_F(GameBenchTest, TheShellKeyWithoutATerminalSaysSoAndTheGameGoesOn) {
  const std::string script =
      std::string(kToTheGame) + "key f11\nrun 0.5\nstate\ntext\nkey x\nrun 0.5\nstate\n";
  const Session s = RunScript("shell", script);
  ASSERT_EQ(s.status, 0) << Dump(s);
  ASSERT_EQ(s.answers.size(), 19u) << Dump(s);
  EXPECT_TRUE(Has(s.answers[13], "\"screen\":\"shell\""));
  EXPECT_TRUE(Has(s.answers[14], "\"No command shell available. Press a key."));
  EXPECT_TRUE(Has(s.answers[17], "\"mode\":\"640x480\",\"screen\":\"game\""));
  EXPECT_TRUE(Has(s.answers[17], "\"gameOver\":0"));
}

TEST_F(GameBenchTest, TheQuitKeyEndsTheProgramAtOnce) {
  const Session s = RunScript("quit", std::string(kToTheGame) + "key t\nrun 1\nstate\n");
  EXPECT_EQ(s.status, 0) << Dump(s);
  ASSERT_EQ(s.answers.size(), 14u) << Dump(s);
  EXPECT_EQ(s.answers[12], "{\"exit\":0}");
  EXPECT_TRUE(Has(s.answers[13], "\"screen\":\"game\""));  // read back after the exit
}

}  // namespace
