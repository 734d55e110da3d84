// A key held in the window is delivered once: the X server's autorepeat never reaches the
// program, which makes its own repeats at the PC keyboard's pace.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;

class WindowHeldKeyTest : public desktop_test::OnVirtualDisplayWithKeys {};

TEST_F(WindowHeldKeyTest, TheDesktopsAutorepeatIsIgnored) {
  const std::string snapshot = desktop_test::TempPath("held.ppm");
  const std::string log = desktop_test::TempPath("held.log");
  desktop_test::Program program(
      {}, desktop_test::WindowEnv(display_, {{"VORKAT_DUMP_PRESENT", snapshot},
                                             {"VORKAT_TEST_SCREEN", "640"},
                                             {"VORKAT_TEST_KEYLOG", log}}));
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  typer_.MovePointer(960, 540);
  // Held for 1.5 s: the X server repeats it about twenty times in that time.
  typer_.Press('a');
  std::this_thread::sleep_for(1500ms);
  typer_.Release('a');
  typer_.Chord({'b'});
  std::string text;
  for (auto until = std::chrono::steady_clock::now() + 10s;
       text.find("c 98") == std::string::npos && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  EXPECT_EQ(text, "c 97\nc 98\n");
}

}  // namespace
