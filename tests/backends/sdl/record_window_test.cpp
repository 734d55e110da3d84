// A game recorded in the window replays to the same end, on the bench and in the window again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "backends/sdl/window_support.h"
#include "support/bench_run.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::InFolder;
using desktop_test::Program;
using desktop_test::TimedKey;

constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d, kLeft = 0xff51, kUp = 0xff52;

// Each test runs in a folder of its own (InFolder): the program's highscore file goes there.
class RecordWindow : public desktop_test::OnVirtualDisplay {};

std::string StateLine(const bench_support::BenchRun& run) {
  for (const std::string& line : run.lines)
    if (line.rfind("{\"t\"", 0) == 0) return line;
  return "";
}

TEST_F(RecordWindow, AWindowGameReplaysOnTheBenchAndInTheWindow) {
  desktop_test::KeyTyper typer;
  if (!typer.Open(display_.Name())) GTEST_SKIP() << desktop_test::kNoKeyTyper;
  const std::string dir = bench_support::TempDir("record-window");
  InFolder in_folder(dir);
  const std::string snapshot = dir + "/window.ppm";
  const std::map<std::string, std::string> env = WindowEnv(snapshot);
  const std::string recording = dir + "/window.vkr";
  {
    Program program({"--record", recording}, env);
    ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
    typer.MovePointer(960, 540);  // over the window: it gets the keyboard
    const TimedKey keys[] = {
        {kEscape, 800ms},  {'x', 600ms},      {'x', 800ms},  // intro, title, menu
        {kReturn, 800ms},  {'x', 1500ms},                    // START, READY
        {kLeft, 150ms},    {kLeft, 150ms},    {kUp, 400ms},
        {'0', 1500ms},     {kEscape, 4000ms},  // the end of the game: the song line plays out first
        {kReturn, 1500ms},                     // the score box; then the table
        {'x', 300ms},  // a name when the points earn a place (else back to the menu)
        {kReturn, 1500ms},
    };
    typer.Type(keys);
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitExit(10s), 0) << program.Stderr();
  }
  ASSERT_TRUE(std::filesystem::exists(recording));
  EXPECT_FALSE(std::filesystem::exists(recording + ".part"));

  // On the bench, at once: to the end of the game (the replay itself checks the table's file
  // against the one the window left), and the same end every time.
  const auto bench = bench_support::RunBench({"--replay", recording}, "state\nquit\n", 120);
  ASSERT_EQ(bench.status, 0);
  const std::string state = StateLine(bench);
  EXPECT_NE(state.find("\"highscores\":[{"), std::string::npos) << state;
  const auto again = bench_support::RunBench({"--replay", recording}, "state\nquit\n", 120);
  EXPECT_EQ(StateLine(again), state);

  // In the window, at the recorded pace: it plays to the end and ends as the recorded run did.
  {
    Program replay({"--replay", recording}, env);
    EXPECT_EQ(replay.WaitExit(60s), 0) << replay.Stderr();
    EXPECT_EQ(replay.Stderr().find("went another way"), std::string::npos) << replay.Stderr();
  }

  // Keys typed into a window replay are not the game's; Esc ends the replay.
  std::filesystem::remove(snapshot);
  Program stopped({"--replay", recording}, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << stopped.Stderr();
  typer.MovePointer(960, 540);
  typer.Chord({'x'});
  std::this_thread::sleep_for(500ms);
  typer.Chord({kEscape});
  EXPECT_EQ(stopped.WaitExit(10s), 0) << stopped.Stderr();
  EXPECT_NE(stopped.Stderr().find("replay stopped by Esc"), std::string::npos) << stopped.Stderr();
}

// A closed terminal hangs the program up: it ends as with SIGTERM, with a whole recording.
TEST_F(RecordWindow, AHangUpEndsTheRunWithAWholeRecording) {
  const std::string dir = bench_support::TempDir("record-window-hup");
  InFolder in_folder(dir);
  const std::string snapshot = dir + "/window.ppm";
  const std::string recording = dir + "/hup.vkr";
  Program program({"--record", recording}, WindowEnv(snapshot));
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  program.Signal(SIGHUP);
  EXPECT_EQ(program.WaitExit(10s), 0) << program.Stderr();
  ASSERT_TRUE(std::filesystem::exists(recording));
  EXPECT_FALSE(std::filesystem::exists(recording + ".part"));
  const auto bench = bench_support::RunBench({"--replay", recording}, "quit\n", 60);
  EXPECT_EQ(bench.status, 0);
}

// A display that goes away ends the program from inside the window library; the recording is
// still whole.
TEST_F(RecordWindow, ALostDisplayLeavesAWholeRecording) {
  const std::string dir = bench_support::TempDir("record-window-lost");
  InFolder in_folder(dir);
  const std::string snapshot = dir + "/window.ppm";
  const std::string recording = dir + "/lost.vkr";
  Program program({"--record", recording}, WindowEnv(snapshot));
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  display_.Stop();
  EXPECT_TRUE(program.WaitExit(10s).has_value()) << program.Stderr();
  ASSERT_TRUE(std::filesystem::exists(recording)) << program.Stderr();
  EXPECT_FALSE(std::filesystem::exists(recording + ".part"));
  const auto bench = bench_support::RunBench({"--replay", recording}, "quit\n", 60);
  EXPECT_EQ(bench.status, 0);
}

}  // namespace
