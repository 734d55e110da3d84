// Helpers of the window tests: a private Xvfb server, the program as a child, snapshots, XTest.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace desktop_test {

// An Xvfb server on a display number of its own, stopped on destruction.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Path of the Xvfb executable, or "" when it is not installed.
  static std::string FindXvfb();
  // Starts a 1920x1080 screen with further server `options`; returns false (with `error`) when
  // it does not come up.
  bool Start(std::string& error, const std::vector<std::string>& options = {});
  const std::string& Name() const { return name_; }  // ":N"
  // Ends the X server: its programs lose their display.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The environment of a program that opens its window on `display` with no sound device, plus
// `extra` settings (the snapshot's path as VORKAT_DUMP_PRESENT, say).
std::map<std::string, std::string> WindowEnv(const VirtualDisplay& display,
                                             std::map<std::string, std::string> extra = {});

// A Weston compositor whose output is a 1440x1080 window on an X display (its X11 backend):
// keys typed into that display through XTest reach the compositor's focused client, which
// itself sees no X server. Stopped on destruction.
class WaylandCompositor {
 public:
  WaylandCompositor() = default;
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  static bool Installed();
  // Starts it on `display`, its output at `scale` device pixels per unit (so 1440x1080 device
  // pixels are 720x540 units at 2); returns false (with `error`) when it does not come up.
  bool Start(const VirtualDisplay& display, std::string& error, int scale = 1);
  const std::string& RuntimeDir() const { return runtime_dir_; }
  const std::string& Socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  std::string runtime_dir_;
  std::string socket_;
};

// The environment of a program that opens its window in `compositor` with no X server and no
// sound device, plus `extra` settings.
std::map<std::string, std::string> WaylandWindowEnv(const WaylandCompositor& compositor,
                                                    std::map<std::string, std::string> extra = {});

// A PulseAudio server of its own: a null sink (no sound card needed) on a private socket, in a
// runtime folder of its own; stopped on destruction.
class PulseServer {
 public:
  PulseServer() = default;
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  static bool Installed();
  // Returns false (with `error`) when it does not come up.
  bool Start(std::string& error);
  // PULSE_SERVER for its clients.
  std::string Address() const { return "unix:" + runtime_dir_ + "/native"; }

 private:
  pid_t pid_ = -1;
  std::string runtime_dir_;
};

// The program under test (the build with the test hooks), started with extra environment
// settings (empty value: unset).
class Program {
 public:
  Program(std::vector<std::string> args, std::map<std::string, std::string> env);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // Exit status once it ended by itself (or -1 for "killed by a signal"), nullopt on timeout
  // (it is then killed).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string stderr_path_;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Image&) const = default;
  const uint8_t* At(int x, int y) const {
    return rgb.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

// Reads a binary PPM; nullopt when it is missing or malformed.
std::optional<Image> ReadPpm(const std::string& path);

// A fresh path in a temporary folder of the running test.
std::string TempPath(const std::string& name);

// Polls `path` until a readable snapshot is there, up to `timeout`.
std::optional<Image> WaitForSnapshot(const std::string& path, std::chrono::milliseconds timeout);

// A key to type and the time to wait after it.
using TimedKey = std::pair<unsigned long, std::chrono::milliseconds>;

// Types keys into a display through the XTest extension (loaded at run time).
class KeyTyper {
 public:
  ~KeyTyper();
  // False when libX11 or libXtst cannot be loaded or the display not opened.
  bool Open(const std::string& display);
  void MovePointer(int x, int y);
  // Presses the keys (X keysyms) in order and releases them in reverse: a chord.
  void Chord(const std::vector<unsigned long>& keysyms);
  // Presses or releases one key alone (a key held between the two repeats as the X server's
  // autorepeat says).
  void Press(unsigned long keysym);
  void Release(unsigned long keysym);
  // Types each key alone (X keysyms), waiting its pause after it.
  void Type(std::span<const TimedKey> keys);

 private:
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
};

// The reason a test skips when XTest cannot be loaded.
inline constexpr const char* kNoKeyTyper = "libXtst (package libxtst6) is not available";

// A window test on a private Xvfb (skipped where Xvfb is not installed).
class OnVirtualDisplay : public ::testing::Test {
 protected:
  void SetUp() override;
  // The environment of a program that opens its window on the display and writes its picture
  // after every present to `snapshot`.
  std::map<std::string, std::string> WindowEnv(const std::string& snapshot) const;

  VirtualDisplay display_;
};

// The same with keys typed into the display (skipped where XTest cannot be loaded).
class OnVirtualDisplayWithKeys : public OnVirtualDisplay {
 protected:
  void SetUp() override;

  KeyTyper typer_;
};

// Makes `dir` the current folder for its lifetime (the bench and the program started from the
// test keep their highscore file there).
class InFolder {
 public:
  explicit InFolder(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace desktop_test
