// A paused game says in the window's title how to go on, and its picture stays the grey one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d, kX = 0x78, kP = 0x70;

// The title of the window whose class names the desktop entry, as xdotool reads it; "" while
// there is none.
std::string WindowTitle(const std::string& display) {
  const std::string command =
      "DISPLAY=" + display + " xdotool search --class org.vorkat.Vorkat getwindowname 2>/dev/null";
  std::string title;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return title;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) title += buffer;
  pclose(pipe);
  while (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

// Pixels whose red, green and blue differ: none on the pause's grey picture.
long Coloured(const desktop_test::Image& image) {
  long coloured = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    coloured += image.rgb[i] != image.rgb[i + 1] || image.rgb[i] != image.rgb[i + 2];
  return coloured;
}

class WindowPauseTest : public desktop_test::OnVirtualDisplayWithKeys {};

TEST_F(WindowPauseTest, TheTitleSaysHowToGoOnAndThePictureStaysGrey) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";

  const std::string snapshot =
      desktop_test::TempPath("pause-" + display_.Name().substr(1) + ".ppm");
  desktop_test::Program program(
      {"--mute"}, desktop_test::WindowEnv(display_, {{"VORKAT_DUMP_PRESENT", snapshot}}));
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  EXPECT_EQ(WindowTitle(display_.Name()), "VORKAT");
  typer_.MovePointer(960, 540);
  // The intro, the title's two phases, START, READY and its spark: the game runs.
  for (unsigned long key : {kEscape, kX, kX, kReturn, kX, kX}) {
    typer_.Chord({key});
    std::this_thread::sleep_for(1500ms);
  }
  ASSERT_GT(Coloured(*desktop_test::ReadPpm(snapshot)), 0) << "the game's colours";

  typer_.Chord({kP});
  std::optional<desktop_test::Image> grey;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    grey = desktop_test::ReadPpm(snapshot);
    if (grey && Coloured(*grey) == 0) break;
  }
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(Coloured(*grey), 0) << "the pause greys the whole picture";
  EXPECT_EQ(WindowTitle(display_.Name()), "VORKAT (paused: press a key)");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(desktop_test::ReadPpm(snapshot), grey) << "nothing moves while paused";
  EXPECT_EQ(WindowTitle(display_.Name()), "VORKAT (paused: press a key)");

  typer_.Chord({kX});  // any key goes on
  std::string title;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       title != "VORKAT" && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms))
    title = WindowTitle(display_.Name());
  EXPECT_EQ(title, "VORKAT");
  long coloured = 0;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       coloured == 0 && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
    coloured = Coloured(*desktop_test::ReadPpm(snapshot));
  EXPECT_GT(coloured, 0) << "the colours are back";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0) << program.Stderr();
}

}  // namespace
