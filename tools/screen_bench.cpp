// Benchmark: how long one build of the whole game screen takes (DrawGameScreen).
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "app/main_flow.h"
#include "hud/game_screen.h"
#include "machine/backend.h"
#include "machine/display.h"

namespace {

// Virtual time that never advances by itself: the build must not wait.
class StillBackend : public platform::Backend {
 public:
  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return 43200.0; }
  void Wait(uint64_t deadline_ns, bool) override {
    if (deadline_ns != UINT64_MAX && deadline_ns > now_ns_) now_ns_ = deadline_ns;
  }
  bool OpenAudio(platform::AudioSource*) override { return false; }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}

 private:
  uint64_t now_ns_ = 0;
};

}  // namespace

int main() {
  StillBackend backend;
  platform::SetBackend(&backend);
  app::StartUp();
  platform::SetMode(platform::Mode::Mode640x480);
  constexpr int kBuilds = 300;
  hud::DrawGameScreen();  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBuilds; ++i) hud::DrawGameScreen();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("draw-game-screen-ms: %.3f\n", took.count() / kBuilds);
  return 0;
}
