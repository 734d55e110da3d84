// The desktop backend's class: the window, its events and keys (sdl_backend.cpp), paced
// presents and the --stats figures (sdl_frames.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "backends/backends.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/sdl_gamepad.h"
#include "machine/system.h"
#include "machine/window_events.h"

namespace platform::sdl {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// The desktop entry's name (org.vorkat.Vorkat.desktop): the window's class and app id.
constexpr const char* kDesktopId = "org.vorkat.Vorkat";
constexpr uint64_t kNsPerMs = 1'000'000;
// Longest single sleep: a safety net should a termination signal land on another thread.
constexpr uint64_t kMaxSleepNs = 250 * kNsPerMs;
// Waits up to this long sleep without watching for events; those that no key ends, up to a
// frame's time and a little (a frame at 50 Hz).
constexpr uint64_t kShortSleepNs = 6 * kNsPerMs;
constexpr uint64_t kUnwatchedSleepNs = 20 * kNsPerMs;
// While a pad is plugged in, SDL's event wait would wake every millisecond to read it: the wait
// sleeps in steps of this instead (a pad's own report interval) and reads the events after each.
constexpr uint64_t kPadPollNs = 8 * kNsPerMs;
// A wait that begins this soon after the last read of the desktop's events (and has not slept)
// does not read them again.
constexpr uint64_t kFreshPumpNs = kNsPerMs;
constexpr size_t kMaxLatencySamples = 1 << 20;
// Presents that fail this long in a row end the program.
constexpr uint64_t kMaxPresentFailureNs = 5'000'000'000ULL;

// CLOCK_BOOTTIME now, in nanoseconds.
uint64_t BootNowNs();
// When the process started, in CLOCK_BOOTTIME nanoseconds (0 when unknown).
uint64_t ProcessStartBootNs();

class DesktopBackend final : public Backend {
 public:
  explicit DesktopBackend(const DesktopOptions& options)
      : options_(options),
        start_(std::chrono::steady_clock::now()),
        audio_(options.mute, options.volume) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    start_s_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
               static_cast<double>(ts.tv_nsec) / 1e9;
    process_start_boot_ns_ = ProcessStartBootNs();
    if (process_start_boot_ns_ == 0) process_start_boot_ns_ = BootNowNs();
  }

  ~DesktopBackend() override { Shutdown(0); }

  DesktopBackend(const DesktopBackend&) = delete;
  DesktopBackend& operator=(const DesktopBackend&) = delete;

  // Opens the window; on failure prints why and returns false.
  bool Open();
  void SetIcon();

  uint64_t NowNs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }
  double StartSecondsSinceMidnight() override { return start_s_; }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override;
  void SetIdleUntil(uint64_t ns) override { idle_until_ns_ = ns; }
  bool OpenAudio(AudioSource* source) override { return audio_.Open(source); }
  bool RunInteractiveShell() override;
  void Shutdown(int status) override;

 private:
  const Screen& ShownScreen() const { return test_screen_ ? *test_screen_ : GetScreen(); }
  bool HandleEvent(const SDL_Event& event);  // true when it delivered a key
  // Queues the keys of an event the desktop delivered at SDL time `timestamp_ms`; the first of
  // them is held by physical key `holder` (-1: none).
  bool Deliver(const KeyTranslator::Result& keys, Uint32 timestamp_ms, int holder);
  void CollectReadKeys(uint64_t now_ns);
  void LogPresent();
  void KeysShown(uint64_t now_ns);
  void CountPresent(uint64_t now_ns);
  void PresentIfDue(uint64_t now_ns);
  uint64_t NextPresentNs() const;
  void UpdateRefreshRate();
  void ToggleFullscreen();
  // While a game is paused the title says so and how to go on.
  void ShowPauseInTitle() {
    if (GamePaused() == title_paused_) return;
    title_paused_ = GamePaused();
    SDL_SetWindowTitle(window_, title_paused_ ? kPausedWindowTitle : kWindowTitle);
  }
  void UpdateShownSize();
  void PrintStats();
  // The time (NowNs) at which the desktop delivered an event of SDL time `timestamp_ms`, for
  // the latency figures; 0 without --stats.
  uint64_t DeliveredNs(Uint32 timestamp_ms);
#ifdef VORKAT_TEST_HOOKS
  void OpenTestHooks();
#endif

  DesktopOptions options_;
  std::chrono::steady_clock::time_point start_;
  double start_s_ = 0;
  AudioOutput audio_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<WaylandSurface> wayland_surface_;  // until the presenter takes it
  std::unique_ptr<X11Surface> x11_surface_;          // until the presenter takes it
  KeyTranslator keys_;
  Gamepads pads_;
  bool drop_next_text_ = false;  // the text of an autorepeated key press is dropped
  int text_holder_ = -1;         // the physical key whose text event is expected next
  bool video_ = false;
  bool shut_down_ = false;
  bool title_paused_ = false;

  // Presents happen at most once per refresh slot (slot = now * rate / 1 s).
  uint64_t refresh_hz_ = 60;
  uint64_t last_slot_ = UINT64_MAX;

  // Figures for --stats.
  uint64_t failing_since_ns_ = 0;  // when presents began to fail (0: the last one worked)
  uint64_t frames_ = 0;
  uint64_t process_start_boot_ns_ = 0;
  double first_frame_ms_ = -1;
  // Key to frame: when the desktop delivered each key the program has read, until the present
  // that shows the screen after it; then the time from delivery to that present. Keys that a
  // scene held up in the queue are counted apart.
  std::vector<uint64_t> read_keys_ns_;
  std::vector<uint64_t> held_keys_ns_;
  std::vector<uint64_t> key_latencies_ns_;
  std::vector<uint64_t> held_latencies_ns_;
  // Wake-ups of the program's thread (each sleep that ended), and per screen (by its name) the
  // frames, the window pixels pushed and the time spent on it.
  uint64_t wakeups_ = 0;
  struct ScreenFigures {
    std::string name;
    uint64_t frames = 0;
    uint64_t pixels = 0;
    uint64_t changed = 0;
    uint64_t ns = 0;
  };
  std::vector<ScreenFigures> screen_figures_;
  uint64_t figures_since_ns_ = 0;
  uint64_t idle_until_ns_ = 0;
  uint64_t last_pump_ns_ = 0;  // when the desktop's events were last read

  // Test hooks (only in the window tests' program, see OpenTestHooks): a snapshot file rewritten
  // after every present, a log of what each present pushed, a known picture shown instead of the
  // program's screen, and a log that receives the keys instead of the program.
  std::string snapshot_path_;
  std::FILE* present_log_ = nullptr;
  std::unique_ptr<Screen> test_screen_;
  std::FILE* key_log_ = nullptr;
};

}  // namespace platform::sdl
