// A game in the window with a private PulseAudio server: the program's own stream plays the
// music, closes in the silence before the game and opens again for its first notes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d, kX = 0x78;

// The number after `prefix` in the --stats line that holds it, or -1.
long StatNumber(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + prefix.size(), nullptr, 10);
}

class WindowPulseTest : public desktop_test::OnVirtualDisplayWithKeys {};

TEST_F(WindowPulseTest, AGamePlaysThroughTheProgramsOwnStream) {
  if (!desktop_test::PulseServer::Installed()) {
    GTEST_SKIP() << "pulseaudio is not installed";
  }
  desktop_test::PulseServer pulse;
  std::string error;
  ASSERT_TRUE(pulse.Start(error)) << error;

  const std::string snapshot =
      desktop_test::TempPath("pulse-" + display_.Name().substr(1) + ".ppm");
  desktop_test::Program program(
      {"--stats"}, desktop_test::WindowEnv(display_, {{"VORKAT_DUMP_PRESENT", snapshot},
                                                      {"SDL_AUDIODRIVER", ""},
                                                      {"PULSE_SERVER", pulse.Address()}}));
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  typer_.MovePointer(960, 540);
  // The intro, the title's two phases (silent: the stream closes), START, READY and its spark:
  // the game's music plays.
  for (unsigned long key : {kEscape, kX, kX, kReturn, kX, kX}) {
    typer_.Chord({key});
    std::this_thread::sleep_for(1500ms);
  }
  std::this_thread::sleep_for(3s);
  program.Signal(SIGTERM);
  ASSERT_EQ(program.WaitExit(20s), 0) << program.Stderr();
  const std::string stats = program.Stderr();
  EXPECT_NE(stats.find("audio output: pulseaudio, stream latency"), std::string::npos) << stats;
  EXPECT_GE(StatNumber(stats, "audio restarts: "), 1) << stats;
  EXPECT_EQ(StatNumber(stats, "audio device opens: "), StatNumber(stats, "audio restarts: ") + 1)
      << stats;
  EXPECT_GT(StatNumber(stats, "audio callbacks: "), 20) << stats;
  // Underruns depend on the machine's load; the benchmark reports them. Here the stream must
  // have played, not have been late on every request.
  EXPECT_LT(StatNumber(stats, "late (underruns): "), StatNumber(stats, "audio callbacks: "))
      << stats;
}

}  // namespace
