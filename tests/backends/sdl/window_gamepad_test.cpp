// A game played in the window with a gamepad alone (SDL's virtual joystick), plugged in after
// the start and again after it was pulled out; the recording replays it on the bench.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// Writes the virtual pad's commands to the program's FIFO, one line each. The program opens
// the FIFO once its window is up; until then (at most `timeout`) there is no reader.
class PadScript {
 public:
  PadScript(const std::string& fifo, std::chrono::milliseconds timeout) {
    for (auto until = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;  // no reader yet
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      out_ = fdopen(fd, "w");
      if (!out_) close(fd);
      break;
    }
  }
  ~PadScript() {
    if (out_) std::fclose(out_);
  }
  PadScript(const PadScript&) = delete;
  PadScript& operator=(const PadScript&) = delete;
  bool Ok() const { return out_ != nullptr; }

  void Say(const std::string& line, std::chrono::milliseconds pause) {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    std::this_thread::sleep_for(pause);
  }
  // A tap: down, a moment, up, then `pause`. The virtual pad is a state that the program reads
  // as it pumps its events; the pad's thread takes the next command only once the program has
  // seen the last one, so no press is lost however long a loaded machine keeps it away.
  void Tap(const std::string& button, std::chrono::milliseconds pause) {
    Say("down " + button, 150ms);
    Say("up " + button, pause);
  }

 private:
  std::FILE* out_ = nullptr;
};

class WindowGamepad : public desktop_test::OnVirtualDisplayWithKeys {};

TEST_F(WindowGamepad, AGamePlayedWithAPadAloneReplaysOnTheBench) {
  const std::string dir = bench_support::TempDir("window-gamepad");
  InFolder in_folder(dir);
  const std::string fifo = dir + "/pad";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string recording = dir + "/pad.vkr";
  {
    Program program(
        {"--record", recording},
        desktop_test::WindowEnv(display_, {{"VORKAT_TEST_PAD", fifo}, {"XDG_DATA_HOME", dir}}));
    // No snapshots: writing one after every present would slow the program down.
    PadScript pad(fifo, 30s);
    ASSERT_TRUE(pad.Ok()) << program.Stderr();
    typer_.MovePointer(960, 540);  // over the window: it has the focus, which pads need
    pad.Say("plug", 500ms);        // plugged in while the program runs
    pad.Tap("b", 800ms);           // B skips the intro
    pad.Tap("a", 600ms);           // A ends each phase of the title
    pad.Tap("a", 800ms);
    pad.Tap("b", 500ms);            // nothing in the main menu
    pad.Tap("start", 800ms);        // START
    pad.Tap("a", 1500ms);           // READY
    pad.Say("down dpleft", 900ms);  // held: the piece goes to the wall
    pad.Say("up dpleft", 100ms);
    pad.Say("axis leftx 32767", 150ms);  // the stick, once to the right
    pad.Say("axis leftx 0", 100ms);
    pad.Tap("b", 2000ms);      // fast drop: a point
    pad.Tap("back", 4000ms);   // the end of the game: the song line plays out first
    pad.Tap("start", 1500ms);  // the score box; then the name prompt
    pad.Tap("start", 1500ms);  // an empty name: "anonymous"
    pad.Tap("a", 1000ms);      // the table, back to the menu
    // Pulled out and plugged in again: the new pad plays as well.
    pad.Say("unplug", 500ms);
    pad.Say("plug", 500ms);
    pad.Tap("start", 1000ms);  // START again: READY
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitExit(10s), 0) << program.Stderr();
  }
  ASSERT_TRUE(std::filesystem::exists(recording));

  const auto bench = bench_support::RunBench({"--replay", recording}, "state\nquit\n", 120);
  ASSERT_EQ(bench.status, 0);
  std::string state;
  for (const std::string& line : bench.lines)
    if (line.rfind("{\"t\"", 0) == 0) state = line;
  EXPECT_NE(state.find("\"screen\":\"ready\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"highscores\":[{\"name\":\"anonymous\",\"score\":"), std::string::npos)
      << state;
}

}  // namespace
