// The bench through the real program: a golden session, stdin and options, the text screen read
// back, and a program that ends by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "backends/headless/png_io.h"
#include "support/bench_run.h"

namespace {

using bench_support::BenchRun;
using bench_support::RunBench;

// Runs the bench as a whole through RunBench and judges it by its exit status, its answer lines
// and the files it leaves. Scripts and expected answers are read from a folder in the source tree,
// and their @DIR@ marks are replaced by a temporary folder so that file names can be checked
// exactly. Several tests pick answers by position, so adding or removing a command in a script
// shifts the numbers used here. Dump puts the answers into the failure messages.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VORKAT_SOURCE_DIR) + "/tests/backends/headless/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, as an empty string is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Dump(const BenchRun& run) {
  std::string out = "exit status " + std::to_string(run.status) + ", answers:\n";
  // Cut to 300 characters, because a text screen answers with all its rows and attributes on one
  // line.
  for (const std::string& line : run.lines) out += line.substr(0, 300) + "\n";
  return out;
}

// Each expected line is the answer itself, or "~ " and a regular expression for it.
TEST(EndToEnd, ScriptFileAnswersAsTheGoldenFileSays) {
  const std::string dir = bench_support::TempDir("protocol");
  const std::string script_path = dir + "/protocol.bench";
  // The unnamed stream closes at the end of this statement, so the script is whole on disk before
  // the bench opens it.
  std::ofstream(script_path) << Replace(Fixture("protocol.bench"), "@DIR@", dir);
  const BenchRun run = RunBench({"--script", script_path}, "");
  ASSERT_FALSE(run.timedOut) << Dump(run);
  EXPECT_EQ(run.status, 0) << Dump(run);

  std::istringstream expected(Replace(Fixture("protocol.expected"), "@DIR@", dir));
  std::vector<std::string> want;
  for (std::string line; std::getline(expected, line);) want.push_back(line);
  // The counts must agree before the loop uses the same index on both lists.
  ASSERT_EQ(run.lines.size(), want.size()) << Dump(run);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].rfind("~ ", 0) == 0) {
      // The expression has to fit the whole answer, not just a part of it.
      EXPECT_TRUE(std::regex_match(run.lines[i], std::regex(want[i].substr(2))))
          << "answer " << i + 1 << ": " << run.lines[i];
    } else {
      EXPECT_EQ(run.lines[i], want[i]) << "answer " << i + 1;
    }
  }

  // The shot is a 640x480 picture whose top-left pixel is the colour `pixel 0 0` read.
  platform::RgbImage shot;
  ASSERT_TRUE(platform::bench::ReadPng(dir + "/start.png", shot));
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  std::smatch rgb;
  // Picks the three colour levels out of the fifth answer.
  ASSERT_TRUE(std::regex_search(run.lines[4], rgb, std::regex(R"(\[(\d+),(\d+),(\d+)\])")));
  for (int c = 0; c < 3; ++c) {
    const int v = std::stoi(rgb[c + 1]);
    // The same widening from six bits to eight as in the picture: 42 gives 168 | 2 = 170.
    EXPECT_EQ(shot.rgb[static_cast<size_t>(c)], (v << 2) | (v >> 4));
  }
  // 60,000 two-byte samples are 1.25 seconds of virtual time at 48,000 a second.
  EXPECT_EQ(std::filesystem::file_size(dir + "/start.wav"), 44u + 2u * 60'000u);
}

TEST(EndToEnd, StandardInputAndTheCommandLine) {
  // The input has no `quit`: reaching its end must also end the bench with status 0 and an exit
  // line, the third answer.
  const BenchRun early = RunBench({"--start-time", "100"}, "state\nrun 0.5\n");
  ASSERT_FALSE(early.timedOut) << Dump(early);
  EXPECT_EQ(early.status, 0) << Dump(early);
  ASSERT_EQ(early.lines.size(), 3u) << Dump(early);
  EXPECT_EQ(early.lines[1], "{\"t\":0.5}");
  EXPECT_EQ(early.lines[2], "{\"exit\":0}");

  // The random generator is seeded from the clock, which starts at the given time of day.
  const BenchRun late = RunBench({"--start-time", "200"}, "state\n");
  ASSERT_EQ(late.lines.size(), 2u) << Dump(late);
  const std::regex random(R"("random":(\d+))");
  std::smatch a, b;
  ASSERT_TRUE(std::regex_search(early.lines[0], a, random)) << early.lines[0];
  ASSERT_TRUE(std::regex_search(late.lines[0], b, random)) << late.lines[0];
  EXPECT_NE(a[1], b[1]);

  const std::string dir = bench_support::TempDir("options");
  // Each pair must be refused before any command runs, so `state` gets no answer and the status is
  // 2. Start times have to lie below the 86,400 seconds of a day: 86400 is out, while 86399.99 is
  // accepted further down.
  const std::vector<std::vector<std::string>> refused = {
      {"--script", "/nonexistent/script.bench"},
      {"--script", dir},  // a folder
      {"--scale", "2.5"},
      {"--scale", "0"},
      {"--start-time", "86400"},
      {"--start-time", "1e7"},
      {"--start-time", "-1"},
      {"--start-time", "nan"},
  };
  for (const auto& args : refused) {
    const BenchRun run = RunBench(args, "state\n");
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_TRUE(run.lines.empty()) << args[0] << " " << args[1] << "\n" << Dump(run);
  }
  const BenchRun last_second = RunBench({"--start-time", "86399.99", "--scale", "3"}, "quit\n");
  EXPECT_EQ(last_second.status, 0) << Dump(last_second);

  const BenchRun help = RunBench({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  const auto scale = bench_support::LinesStartingWith(help, "  --scale N");
  ASSERT_EQ(scale.size(), 1u) << Dump(help);
  EXPECT_NE(scale[0].find("whole number"), std::string::npos) << scale[0];
  // Esc in the main menu ends the program (esc_to_the_end.bench): the help says so.
  EXPECT_EQ(
      bench_support::LinesStartingWith(help, "  Esc in the main menu ends the program").size(), 1u)
      << Dump(help);
}

TEST(EndToEnd, AProgramThatEndsByItselfWritesItsExitLineAndShowsItsLastScreen) {
  const BenchRun run = RunBench({}, Fixture("esc_to_the_end.bench"));
  ASSERT_FALSE(run.timedOut) << Dump(run);
  EXPECT_EQ(run.status, 0) << Dump(run);
  // The exit line splits the answers into those given while the program ran and those given after
  // it ended.
  const auto exit = std::find(run.lines.begin(), run.lines.end(), "{\"exit\":0}");
  ASSERT_NE(exit, run.lines.end()) << Dump(run);
  EXPECT_TRUE(bench_support::LinesStartingWith(run, "{\"t\":0.5}").size() == 1) << Dump(run);
  // Before the exit line no state was asked for; after it the rest of the script's runs and
  // keys answer errors, and the farewell screen is read back.
  for (auto line = run.lines.begin(); line != exit; ++line)
    EXPECT_EQ(line->find("\"mode\""), std::string::npos) << Dump(run);
  // Room for the exit line and the three answers checked last; with fewer, `end() - 3` would not
  // lie after the exit line.
  ASSERT_GE(run.lines.end() - exit, 4) << Dump(run);
  for (auto line = exit + 1; line < run.lines.end() - 3; ++line)
    EXPECT_EQ(line->rfind("{\"error\":\"the program has ended: ", 0), 0u) << *line;
  // The script's last three answers: the text screen, a refused key and the state, which can still
  // be read after the end.
  const auto last = run.lines.end() - 3;
  EXPECT_EQ(last[0].rfind("{\"rows\":[\"", 0), 0u) << last[0];
  EXPECT_EQ(last[1], "{\"error\":\"the program has ended: key does nothing now\"}");
  EXPECT_NE(last[2].find("\"mode\":\"text\""), std::string::npos) << last[2];
}

TEST(EndToEnd, TheTextScreenReadsBackAsUnicodeRows) {
  const std::string dir = bench_support::TempDir("menu");
  const BenchRun run = RunBench({}, Replace(Fixture("to_the_menu.bench"), "@DIR@", dir));
  ASSERT_FALSE(run.timedOut) << Dump(run);
  // Fixes the positions used below: 9 is the state, 10 the text screen, 11 the shot and 12 the
  // exit line.
  ASSERT_EQ(run.lines.size(), 13u) << Dump(run);
  EXPECT_NE(run.lines[9].find("\"mode\":\"text\""), std::string::npos) << run.lines[9];
  const std::string& text = run.lines[10];
  EXPECT_EQ(text.rfind("{\"rows\":[\"", 0), 0u) << text;
  EXPECT_NE(text.find("START"), std::string::npos) << text;
  // 25 rows of 80 attributes, and the cursor.
  const size_t attrs = text.find("\"attrs\":[[");
  ASSERT_NE(attrs, std::string::npos);
  // One bracket opens the list and one opens each of the 25 rows.
  EXPECT_EQ(std::count(text.begin() + static_cast<long>(attrs), text.end(), '['), 26);
  // Each row of 80 attributes has 79 commas, 24 more part the rows, and the last 3 are the one
  // before the cursor and the two inside it.
  EXPECT_EQ(std::count(text.begin() + static_cast<long>(attrs), text.end(), ','), 25 * 79 + 24 + 3);
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"("cursor":\{"row":\d+,"col":\d+,"visible":(true|false)\}\}$)")));
  EXPECT_EQ(run.lines[11], "{\"shot\":\"" + dir + "/menu.png\",\"width\":720,\"height\":400}");
  EXPECT_EQ(run.lines[12], "{\"exit\":0}");
}

}  // namespace
