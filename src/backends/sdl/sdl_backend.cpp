// The desktop backend: an SDL window, its event wait, paced presentation, keys, sound, shell.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/backends.h"
#include "backends/sdl/desktop_backend.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/sdl_gamepad.h"
#include "backends/sdl/test_pattern.h"
#include "machine/clock.h"
#include "machine/introspection.h"
#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "present/text_dump.h"

namespace platform {

namespace sdl {
namespace {

// SDL turns SIGINT and SIGTERM into its quit event; a hang-up is passed on as a SIGTERM.
void OnHangUp(int) {
  ::kill(::getpid(), SIGTERM);
}

// On Wayland and X11 the program's own shared-memory surface, unless SDL_FRAMEBUFFER_ACCELERATION
// in the environment leaves the choice to SDL (on Wayland its renderer-backed surface, or with 0
// none; on X11 its shared-memory surface with 0, else a renderer's).
bool UseOwnSurface() {
  const char* hint = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
  return !hint || !*hint;
}

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

// From /proc.
uint64_t ProcessStartBootNs() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* p = std::strrchr(buffer, ')');  // the command name may hold blanks
  if (!p) return 0;
  // Fields after the name start with the 3rd; the start time is the 22nd.
  unsigned long long start_ticks = 0;
  int field = 2;
  for (const char* q = p + 1; *q; ++q) {
    if (*q == ' ') {
      ++field;
      if (field == 22) {
        start_ticks = std::strtoull(q + 1, nullptr, 10);
        break;
      }
    }
  }
  const long hz = sysconf(_SC_CLK_TCK);
  if (start_ticks == 0 || hz <= 0) return 0;
  return start_ticks * 1'000'000'000ULL / static_cast<unsigned long long>(hz);
}

uint64_t BootNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

void DesktopBackend::SetIcon() {
  if (!options_.iconRgba || options_.iconSize <= 0) return;
  // The pixels stay the caller's; SDL copies them into the window's icon.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(options_.iconRgba), options_.iconSize, options_.iconSize, 32,
      options_.iconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

bool DesktopBackend::Open() {
  SDL_SetHint(SDL_HINT_APP_NAME, "VORKAT");
  // The window's class (X11) and app id (Wayland) name the desktop entry, so that the desktop
  // shows its name and icon for the window; the environment still overrides this.
  setenv("SDL_VIDEO_X11_WMCLASS", kDesktopId, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopId, 0);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "VORKAT");
  // The close button is the game's to answer (it ends a running game first); only signals and
  // the session's end come as SDL_QUIT.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Try only the drivers whose display the environment names, then the console (KMS/DRM): the
  // others' probes print complaints of their own, and SDL's invisible fallback drivers would
  // "succeed" without a screen.
  const std::string x_display = EnvOrEmpty("DISPLAY");
  const std::string wayland_display = EnvOrEmpty("WAYLAND_DISPLAY");
  std::string drivers;
  if (!x_display.empty()) drivers += "x11,";
  if (!wayland_display.empty()) drivers += "wayland,";
  drivers += "kmsdrm";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());  // SDL_VIDEODRIVER still overrides
  const std::string no_display = x_display.empty() && wayland_display.empty()
                                     ? "no display (DISPLAY and WAYLAND_DISPLAY are not set)"
                                     : "no display could be opened (DISPLAY=" + x_display +
                                           " WAYLAND_DISPLAY=" + wayland_display + ")";
  std::string error;
  std::string x11_why;  // why the window has no X11 image of its own
  {
    TerminationSignalsBlocked blocked;
    const char* driver = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = EnvOrEmpty("SDL_VIDEODRIVER").empty() ? no_display : SDL_GetError();
    } else {
      video_ = true;
      // A closed terminal (SIGHUP) ends the program as SIGTERM does: through SDL's quit event,
      // so that the run ends in order (a whole recording, the sound closed).
      struct sigaction hup {};
      hup.sa_handler = OnHangUp;
      sigemptyset(&hup.sa_mask);
      sigaction(SIGHUP, &hup, nullptr);
      driver = SDL_GetCurrentVideoDriver();
      if (!driver) driver = "?";
      const std::string requested = EnvOrEmpty("SDL_VIDEODRIVER");
      if ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
          requested.find(driver) == std::string::npos) {
        error = no_display;
      }
      // A software window surface (shared memory) with only the changed rectangles pushed is
      // the cheapest path without a GPU and cheap with one: SDL's on X11, the program's own on
      // Wayland (WaylandSurface). Elsewhere (KMS/DRM) SDL uploads its surface into a streaming
      // texture of a renderer. SDL_FRAMEBUFFER_ACCELERATION in the environment overrides this.
      if (std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (error.empty()) {
      const int scale = WindowScale(options_.scale, std::strcmp(driver, "wayland") == 0);
      Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
      if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kBaseWidth * scale, kBaseHeight * scale, flags);
      if (!window_) {
        error = SDL_GetError();
      } else if (std::strcmp(driver, "wayland") == 0 && UseOwnSurface() &&
                 (wayland_surface_ = WaylandSurface::Open(window_))) {
        // Shared memory, as on X11 (SDL 2's Wayland driver has only a renderer's surface).
      } else if (std::strcmp(driver, "x11") == 0 && UseOwnSurface() &&
                 (x11_surface_ = X11Surface::Open(window_, x11_why))) {
        // Shared memory pushed in one request per present (SDL's sends one per rectangle).
      } else if (!SDL_GetWindowSurface(window_)) {
        // Without a surface nothing could ever be shown: better no window than a blank one.
        const std::string why = SDL_GetError();
        error = std::string("the window cannot show pictures with the ") + driver + " driver" +
                (why.empty() ? "" : " (" + why + ")");
      }
    }
    // Pads are welcome but not needed: without the subsystem the program goes on without them.
    if (error.empty()) pads_.Open();
  }
  if (!error.empty()) {
    std::fprintf(stderr,
                 "vorkat: cannot open a window: %s. Use --headless to run without a display.\n",
                 error.c_str());
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_Quit();
    video_ = false;
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth / 2, kBaseHeight / 2);
  SetIcon();
  if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  presenter_ = std::make_unique<Presenter>(window_, options_.scaling);
  if (wayland_surface_) presenter_->UseWaylandSurface(std::move(wayland_surface_));
  if (x11_surface_) presenter_->UseX11Surface(std::move(x11_surface_), options_.stats);
  if (!x11_why.empty() && options_.stats) {
    std::fprintf(stderr,
                 "vorkat: the window has no X11 shared-memory image of its own (%s): "
                 "SDL's window surface\n",
                 x11_why.c_str());
  }
  UpdateShownSize();
  UpdateRefreshRate();

#ifdef VORKAT_TEST_HOOKS
  OpenTestHooks();
#endif
  return true;
}

#ifdef VORKAT_TEST_HOOKS
// Only in the window tests' program. The files they name must not exist yet: a hook never
// truncates or replaces a file that the program did not create.
void DesktopBackend::OpenTestHooks() {
  const std::string snapshot = EnvOrEmpty("VORKAT_DUMP_PRESENT");
  if (!snapshot.empty()) {
    if (access(snapshot.c_str(), F_OK) == 0) {
      std::fprintf(stderr, "vorkat: VORKAT_DUMP_PRESENT: %s exists; no snapshots\n",
                   snapshot.c_str());
    } else {
      snapshot_path_ = snapshot;
    }
  }
  const std::string pattern = EnvOrEmpty("VORKAT_TEST_SCREEN");
  if (!pattern.empty()) {
    test_screen_ = std::make_unique<Screen>();
    if (!MakeTestPattern(pattern, *test_screen_)) test_screen_.reset();
  }
  const std::string present_log = EnvOrEmpty("VORKAT_TEST_PRESENT_LOG");
  if (!present_log.empty()) present_log_ = std::fopen(present_log.c_str(), "w");
  const std::string test_pad = EnvOrEmpty("VORKAT_TEST_PAD");
  if (!test_pad.empty()) pads_.StartTestPad(test_pad);
  const std::string key_log = EnvOrEmpty("VORKAT_TEST_KEYLOG");
  if (!key_log.empty()) {
    const int fd = open(key_log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) key_log_ = fdopen(fd, "w");
    if (!key_log_) {
      if (fd >= 0) close(fd);
      std::fprintf(stderr, "vorkat: VORKAT_TEST_KEYLOG: cannot create %s: %s\n", key_log.c_str(),
                   std::strerror(errno));
    }
  }
}
#endif

void DesktopBackend::Wait(uint64_t deadline_ns, bool wake_on_key) {
  // A polling pass that would find nothing new before then sleeps on until a key wakes it.
  if (wake_on_key && idle_until_ns_ > deadline_ns) deadline_ns = idle_until_ns_;
  idle_until_ns_ = 0;
  bool key_seen = false;
  SDL_Event event;
  if (options_.stats) CollectReadKeys(NowNs());
  bool slept = false;
  for (;;) {
    // The desktop's events are read once per pass, except right after the last wait's read (a
    // moment ago: the program only drew between the two) when nothing woke the program since;
    // what that read queued is taken all the same.
    const uint64_t pump_ns = NowNs();
    if (slept || pump_ns - last_pump_ns_ >= kFreshPumpNs) {
      SDL_PumpEvents();
      last_pump_ns_ = pump_ns;
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      key_seen = HandleEvent(event) || key_seen;
    key_seen = DeliverKeyRepeats() || key_seen;
    ShowPauseInTitle();
    uint64_t now = NowNs();
    audio_.Pump(now);
    PresentIfDue(now);
    if ((wake_on_key && key_seen) || now >= deadline_ns) return;

    now = NowNs();
    uint64_t wake = std::min(deadline_ns, now + std::min(kMaxSleepNs, NsUntilNextKeyRepeat()));
    wake = std::min(wake, audio_.NextPumpNs(now));
    if (presenter_->NeedsPresent(ShownScreen(), now)) wake = std::min(wake, NextPresentNs());
    wake = std::min(wake, presenter_->NextBlinkNs(ShownScreen(), now));
    if (wake <= now) continue;  // a present is due right now
    ++wakeups_;
    slept = true;
    const uint64_t rest = wake - now;
    if (rest <= kShortSleepNs || (!wake_on_key && rest <= kUnwatchedSleepNs)) {
      // A polling loop's pass: sleep to the exact time, then look at the events once. Waking
      // for every event as well would double the wake-ups for a few milliseconds of latency.
      // A wait that no key ends (a frame of an animation) reads them only when it ends, which
      // is also when the program could first see them; meanwhile the X server's answer to the
      // last present comes without waking the program.
      std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(wake));
    } else if (pads_.Count() > 0) {
      std::this_thread::sleep_until(start_ +
                                    std::chrono::nanoseconds(std::min(wake, now + kPadPollNs)));
    } else {
      const int timeout_ms = static_cast<int>((rest + kNsPerMs - 1) / kNsPerMs);
      // On X11 the wait watches the connection itself: SDL's own wait reads the events before
      // and after it, two reads more per wake-up than the one the next pass makes.
      presenter_->SettleX11();
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE &&
          X11WaitForEvent(window_, timeout_ms) < 0 && SDL_WaitEventTimeout(&event, timeout_ms)) {
        key_seen = HandleEvent(event) || key_seen;
      }
    }
  }
}

bool DesktopBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:  // SIGINT, SIGTERM or the end of the session
      EndProgram(0);
    case SDL_KEYDOWN: {
      // The desktop's own autorepeat is ignored, with the text it types: held keys repeat at
      // the program's own pace.
      if (event.key.repeat != 0) {
        drop_next_text_ = true;
        return false;
      }
      drop_next_text_ = false;
      const KeyTranslator::Result keys = keys_.OnKeyDown(event.key);
      if (keys.toggleFullscreen) ToggleFullscreen();
      // A printable key arrives as the text event that follows; it holds that key.
      text_holder_ = keys.count == 0 ? static_cast<int>(event.key.keysym.scancode) : -1;
      return Deliver(keys, event.key.timestamp, static_cast<int>(event.key.keysym.scancode));
    }
    case SDL_KEYUP:
      ReleaseKey(static_cast<int>(event.key.keysym.scancode));
      return false;
    case SDL_TEXTINPUT: {
      if (drop_next_text_) {
        drop_next_text_ = false;
        return false;
      }
      const int holder = text_holder_;
      text_holder_ = -1;
      return Deliver(keys_.OnTextInput(event.text.text), event.text.timestamp, holder);
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestClose();  // ends the program unless a game ends first
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          ReleaseAllKeys();
          FocusLost();
          return false;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          FocusGained();
          return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          UpdateShownSize();
          presenter_->Invalidate();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          presenter_->Invalidate();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          UpdateRefreshRate();
          break;
        default:
          break;
      }
      return false;
    default: {
      bool delivered = false;
      pads_.HandleEvent(event, DeliveredNs(event.common.timestamp), delivered);
      return delivered;
    }
  }
}

uint64_t DesktopBackend::DeliveredNs(Uint32 timestamp_ms) {
  if (!options_.stats) return 0;
  // The event's age by SDL's millisecond clock, carried over to ours.
  const uint64_t now = NowNs();
  const Uint32 age_ms = SDL_GetTicks() - timestamp_ms;
  const uint64_t age_ns = age_ms < 60'000 ? uint64_t{age_ms} * kNsPerMs : 0;
  return std::max<uint64_t>(1, now - std::min(now, age_ns));
}

bool DesktopBackend::Deliver(const KeyTranslator::Result& keys, Uint32 timestamp_ms, int holder) {
  const uint64_t delivered_ns = DeliveredNs(timestamp_ms);
  for (int i = 0; i < keys.count; ++i) {
    const Key& key = keys.keys[static_cast<size_t>(i)];
    if (key_log_) {
      std::fprintf(key_log_, "%c %d\n", key.extended ? 'x' : 'c', key.code);
      std::fflush(key_log_);
      continue;
    }
    const char code[2] = {key.extended ? '\0' : static_cast<char>(key.code),
                          static_cast<char>(key.code)};
    const std::string_view program_key(code, key.extended ? 2 : 1);
    if (PushKey(program_key, delivered_ns) && i == 0 && holder >= 0) HoldKey(holder, program_key);
  }
  return keys.count > 0;
}

void DesktopBackend::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  UpdateShownSize();
  presenter_->Invalidate();
}

// On X11 the window's size as the X server has it: without a window manager a fullscreen
// request changes nothing there, though SDL takes the window for the display's size.
void DesktopBackend::UpdateShownSize() {
  int width = 0, height = 0;
  if (!X11WindowSize(window_, width, height)) width = height = 0;
  presenter_->SetShownSize(width, height);
}

bool DesktopBackend::RunInteractiveShell() {
  bool terminated = false;
  const bool ran = RunTerminalShell(terminated);
  if (terminated) EndProgram(0);
  presenter_->Invalidate();
  return ran;
}

void DesktopBackend::Shutdown(int status) {
  if (shut_down_) return;
  shut_down_ = true;
  audio_.Close();
  // A program that ends on its text screen leaves it standing in the terminal, as it stayed on
  // the screen after a DOS program ended.
  if (status == 0 && !test_screen_ && isatty(STDOUT_FILENO)) {
    std::fputs(TextScreenForTerminal(GetScreen()).c_str(), stdout);
    std::fflush(stdout);
  }
  if (options_.stats && window_) PrintStats();
  if (key_log_) std::fclose(key_log_);
  key_log_ = nullptr;
  if (present_log_) std::fclose(present_log_);
  present_log_ = nullptr;
  presenter_.reset();
  pads_.Close();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (video_) SDL_Quit();
  video_ = false;
}

}  // namespace sdl

std::unique_ptr<Backend> MakeDesktopBackend(const DesktopOptions& options) {
  auto backend = std::make_unique<sdl::DesktopBackend>(options);
  if (!backend->Open()) return nullptr;
  return backend;
}

}  // namespace platform

// In sanitizer builds: the D-Bus connection that SDL opens for the session bus is kept by
// libdbus for the life of the process; it is not a leak of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
