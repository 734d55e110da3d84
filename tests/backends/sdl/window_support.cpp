// Helpers of the window tests: a private Xvfb server, the program as a child, snapshots, XTest.
#include "backends/sdl/window_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Runs an X server, a Wayland compositor, a PulseAudio server and the program under test as child
// processes, then types keys at the display and reads back the pictures the program writes. A
// server's Start forks, executes and waits until the server can be used; its destructor ends and
// reaps it. The display comes first, since its name goes into the environment of the compositor or
// the program and into KeyTyper::Open. Environments are built from a filtered copy of the
// process's own plus settings from WindowEnv or WaylandWindowEnv. Logs of the program and other
// test files go into a per-test folder from TempPath.
extern char** environ;

namespace desktop_test {

namespace {

using namespace std::chrono_literals;

// Builds argv/envp before fork so that the child only calls exec.
struct ExecArgs {
  // Owns the bytes that `pointers` refers to: changing this list after Get() leaves the returned
  // array dangling.
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  char** Get() {
    // Starting from an empty list lets Get() be called again without doubling the entries. The
    // closing null is how execv and execve find the end of the array.
    pointers.clear();
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// A folder that lives as long as the object. When it cannot be made, the path stays empty and the
// destructor removes nothing.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorkat-window-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name once it succeeds.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the process from a destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// ---- Xvfb ----

std::string VirtualDisplay::FindXvfb() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current folder: "/usr/bin::/bin" tries /usr/bin/Xvfb,
    // ./Xvfb and /bin/Xvfb in that order.
    const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Tried last in case PATH does not list /usr/bin. Callers take the empty string as "not
  // installed".
  return access("/usr/bin/Xvfb", X_OK) == 0 ? "/usr/bin/Xvfb" : "";
}

bool VirtualDisplay::Start(std::string& error, const std::vector<std::string>& options) {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) {
    error = "Xvfb is not installed";
    return false;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error = "pipe failed";
    return false;
  }
  // -displayfd lets the server pick a free display and tell us which.
  ExecArgs args;
  // The descriptor's number stays valid in the server because pipe() does not mark it
  // close-on-exec and fork keeps the numbering.
  args.strings = {xvfb,        "-displayfd", std::to_string(pipe_fds[1]),
                  "-screen",   "0",          "1920x1080x24",
                  "-nolisten", "tcp",        "-noreset"};
  args.strings.insert(args.strings.end(), options.begin(), options.end());
  const int null_fd = open("/dev/null", O_RDWR);
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execv(args.strings[0].c_str(), args.Get());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
    // would run and flush a second time. It is reached when exec fails.
    _exit(127);
  }
  close(null_fd);
  // The parent must drop its copy of the write end: otherwise the read below would see no end of
  // file when the server dies before writing, and would wait forever.
  close(pipe_fds[1]);
  // Collects the digits up to the newline, so "99\n" gives the name ":99". End of file with no
  // digits means the server ended without opening a display.
  std::string number;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(pipe_fds[0]);
  // After a failed start with a live child, pid_ stays set so that the destructor still ends and
  // reaps it.
  if (pid_ < 0 || number.empty()) {
    error = "Xvfb did not start";
    return false;
  }
  name_ = ":" + number;
  return true;
}

VirtualDisplay::~VirtualDisplay() {
  Stop();
}

void VirtualDisplay::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Waiting again after an interrupting signal makes sure that the server is gone and reaped on
  // return.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Makes a later Stop, such as the destructor's after an explicit call, do nothing.
  pid_ = -1;
}

// ---- The program ----

Program::Program(std::vector<std::string> args, std::map<std::string, std::string> env) {
  // Counts across the whole test process, so two programs started in one test write to different
  // files.
  static int counter = 0;
  stderr_path_ = TempPath("stderr-" + std::to_string(++counter) + ".txt");
  ExecArgs argv;
  argv.strings.push_back(VORKAT_TEST_HOOKS_BINARY);
  for (std::string& a : args) argv.strings.push_back(std::move(a));
  ExecArgs envp;
  // A variable named in `env` is dropped from the inherited set whatever its new value, and the
  // loop below adds back the non-empty ones. So {"DISPLAY", ":5"} replaces the inherited value,
  // while {"SDL_AUDIODRIVER", ""} removes the variable.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (env.count(key) == 0) envp.strings.push_back(entry);
  }
  for (const auto& [key, value] : env) {
    if (!value.empty()) envp.strings.push_back(key + "=" + value);
  }
  const int in_fd = open("/dev/null", O_RDONLY);
  const int err_fd = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_fd, 0);  // no terminal: the program must not start a shell
    // Standard output goes to the same file, so Stderr() returns both streams.
    dup2(err_fd, 1);
    dup2(err_fd, 2);
    execve(argv.strings[0].c_str(), argv.Get(), envp.Get());
    _exit(127);
  }
  close(in_fd);
  close(err_fd);
}

Program::~Program() {
  // Once the child is reaped, the system may give its number to another process, which must not be
  // killed here.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

void Program::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

// Polls every 10 ms, looking at the child before the clock, so even a zero timeout notices a
// program that has already ended. Either way out of the loop reaps the child; call this once per
// Program, since a reaped child cannot be waited for again.
std::optional<int> Program::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return std::nullopt;
}

std::string Program::Stderr() const {
  // Reads the file afresh on each call, so while the program runs this gives what it has written
  // so far.
  std::ifstream in(stderr_path_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> WindowEnv(const VirtualDisplay& display,
                                             std::map<std::string, std::string> extra) {
  // insert leaves keys that are already there alone, so the caller's settings win over these
  // defaults. A test that passes an empty SDL_AUDIODRIVER keeps it empty, and Program then unsets
  // it instead of choosing the dummy driver.
  extra.insert({{"DISPLAY", display.Name()},
                {"WAYLAND_DISPLAY", ""},
                {"SDL_VIDEODRIVER", "x11"},
                {"SDL_AUDIODRIVER", "dummy"}});
  return extra;
}

// ---- Weston ----

namespace {
constexpr const char* kWeston = "/usr/bin/weston";
}  // namespace

bool WaylandCompositor::Installed() {
  return access(kWeston, X_OK) == 0;
}

bool WaylandCompositor::Start(const VirtualDisplay& display, std::string& error, int scale) {
  // A runtime folder of its own (private, as Wayland asks) with a short path: a socket's path
  // has at most 107 bytes.
  char folder[] = "/tmp/vorkat-wl-XXXXXX";
  if (!mkdtemp(folder)) {
    error = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  // Stored before the fork so that the destructor removes the folder even when the start fails
  // later.
  runtime_dir_ = folder;
  socket_ = "wayland-vorkat";
  const std::string log = runtime_dir_ + "/weston.log";
  ExecArgs args;
  args.strings = {kWeston,
                  "--backend=x11-backend.so",
                  "--socket=" + socket_,
                  "--width=1440",
                  "--height=1080",
                  "--scale=" + std::to_string(scale),
                  "--use-pixman",
                  "--idle-time=0",
                  "--no-config",
                  "--log=" + log};
  ExecArgs envp;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    // These three are left out here and the first two set anew below, so that each occurs once in
    // the child's environment.
    if (key != "DISPLAY" && key != "XDG_RUNTIME_DIR" && key != "WAYLAND_DISPLAY")
      envp.strings.push_back(entry);
  }
  envp.strings.push_back("DISPLAY=" + display.Name());
  envp.strings.push_back("XDG_RUNTIME_DIR=" + runtime_dir_);
  const int null_fd = open("/dev/null", O_RDWR);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execve(args.strings[0].c_str(), args.Get(), envp.Get());
    _exit(127);
  }
  close(null_fd);
  // Up once its log says so: the socket exists earlier, before the output is there.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(log);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (text.find("launching '") != std::string::npos &&
        access((runtime_dir_ + "/" + socket_).c_str(), F_OK) == 0)
      return true;
    int status = 0;
    // The test on pid_ matters after a failed fork: waitpid with -1 would reap any child of the
    // test, such as the X server.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so the destructor must not signal this number.
      pid_ = -1;
      // Quotes at most the last 2000 characters: a log of 5000 is cut at position 3000.
      error = "weston ended at once: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  error = "weston did not come up";
  return false;
}

namespace {

// Ends a server started for a test and removes the runtime folder made for it.
void StopServer(pid_t pid, const std::string& runtime_dir) {
  // The server is waited for before its folder goes, since a running one could still write there.
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code ignored;
  if (!runtime_dir.empty()) std::filesystem::remove_all(runtime_dir, ignored);
}

}  // namespace

WaylandCompositor::~WaylandCompositor() {
  StopServer(pid_, runtime_dir_);
}

// As in WindowEnv, entries in `extra` win. Program unsets the variables left empty here, so the
// client does not inherit the X display that the compositor itself runs on.
std::map<std::string, std::string> WaylandWindowEnv(const WaylandCompositor& compositor,
                                                    std::map<std::string, std::string> extra) {
  // The leaks of the compositor's client libraries (libdecor, its fonts, Mesa), which unload
  // before the report and so cannot be told apart, are not the program's: the X11 tests run
  // the same code with the leak check.
  extra.insert({{"DISPLAY", ""},
                {"XDG_RUNTIME_DIR", compositor.RuntimeDir()},
                {"WAYLAND_DISPLAY", compositor.Socket()},
                {"SDL_VIDEODRIVER", ""},
                {"SDL_AUDIODRIVER", "dummy"},
                {"ASAN_OPTIONS", "detect_leaks=0"}});
  return extra;
}

// ---- PulseAudio ----

namespace {
constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";
}  // namespace

bool PulseServer::Installed() {
  return access(kPulseAudio, X_OK) == 0;
}

bool PulseServer::Start(std::string& error) {
  // A short path: a socket's path has at most 107 bytes.
  char folder[] = "/tmp/vorkat-pa-XXXXXX";
  if (!mkdtemp(folder)) {
    error = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  runtime_dir_ = folder;
  const std::string log = runtime_dir_ + "/pulse.log";
  // Must be the same path that Address() builds, or clients would look for the server elsewhere.
  const std::string socket = runtime_dir_ + "/native";
  ExecArgs args;
  // Without the default startup script (-n), the two modules named here make up the setup. Staying
  // in the foreground keeps pid_ the server's own number, and the idle time of -1 keeps it up
  // while no client is connected, as when the program closes its stream.
  args.strings = {kPulseAudio,
                  "-n",
                  "--daemonize=no",
                  "--use-pid-file=no",
                  "--exit-idle-time=-1",
                  "--disallow-exit",
                  "--log-target=stderr",
                  "-L",
                  "module-null-sink",
                  "-L",
                  "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
  ExecArgs envp;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (key != "HOME" && key != "XDG_RUNTIME_DIR" && key != "PULSE_RUNTIME_PATH" &&
        key != "PULSE_SERVER")
      envp.strings.push_back(entry);
  }
  // Points the server's home and runtime folders at the private one, away from those of the user
  // running the tests.
  for (const char* key : {"HOME=", "XDG_RUNTIME_DIR=", "PULSE_RUNTIME_PATH="})
    envp.strings.push_back(key + runtime_dir_);
  const int null_fd = open("/dev/null", O_RDWR);
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    // The copy made by dup2 does not inherit close-on-exec, so the server keeps its standard error
    // while the original log descriptor closes at exec.
    dup2(log_fd >= 0 ? log_fd : null_fd, 2);
    execve(args.strings[0].c_str(), args.Get(), envp.Get());
    _exit(127);
  }
  close(null_fd);
  if (log_fd >= 0) close(log_fd);
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    if (access(socket.c_str(), F_OK) == 0) return true;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(log);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      error =
          "pulseaudio ended at once: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  error = "pulseaudio did not come up";
  return false;
}

PulseServer::~PulseServer() {
  StopServer(pid_, runtime_dir_);
}

// ---- Files ----

std::string TempPath(const std::string& name) {
  // Made on the first call and removed with its contents when the test process exits normally.
  static TempFolder folder;
  // One folder per test, so that a test never finds a file an earlier one of the same program
  // left (the window's test hooks refuse to write over one).
  std::string test = "outside-a-test";
  if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
    // Parameterized tests have slashes in their names: "Sizes/Window.Opens/0" becomes the single
    // folder "Sizes_Window.Opens_0" instead of three nested ones.
    test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test)
      if (c == '/') c = '_';
  }
  const std::string dir = folder.Path() + "/" + test;
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::optional<Image> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Image image;
  int max_value = 0;
  if (!(in >> magic >> image.width >> image.height >> max_value) || magic != "P6" ||
      max_value != 255 || image.width <= 0 || image.height <= 0) {
    return std::nullopt;
  }
  in.get();  // the one blank after the header
  // Three bytes a pixel: a 1280x960 picture takes 3,686,400 bytes.
  image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  // A file that is still being written comes up short here and gives nullopt, which makes
  // WaitForSnapshot try again.
  if (!in.read(reinterpret_cast<char*>(image.rgb.data()),
               static_cast<std::streamsize>(image.rgb.size()))) {
    return std::nullopt;
  }
  return image;
}

// Reads before looking at the clock, so at least one attempt is made. A picture already at `path`
// is returned at once, so waiting for a new one needs a fresh path.
std::optional<Image> WaitForSnapshot(const std::string& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto image = ReadPpm(path)) return image;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// ---- XTest ----

namespace {
using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
using KeysymToKeycodeFn = unsigned char (*)(void*, unsigned long);
using SyncFn = int (*)(void*, int);
using FakeKeyFn = int (*)(void*, unsigned int, int, unsigned long);
using FakeMotionFn = int (*)(void*, int, int, int, unsigned long);

// Looks up a library function by name, null when it is missing. F must match the function's C
// signature, as nothing checks the cast.
template <typename F>
F Symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}
}  // namespace

// The display closes first because XCloseDisplay lives in the library unloaded last. The null
// checks cover an Open that stopped partway.
KeyTyper::~KeyTyper() {
  if (display_) Symbol<CloseDisplayFn>(x11_, "XCloseDisplay")(display_);
  if (xtst_) dlclose(xtst_);
  if (x11_) dlclose(x11_);
}

// Must succeed before any other method is called: they use these handles without checking them.
bool KeyTyper::Open(const std::string& display) {
  x11_ = dlopen("libX11.so.6", RTLD_NOW);
  xtst_ = x11_ ? dlopen("libXtst.so.6", RTLD_NOW) : nullptr;
  if (!xtst_ || !Symbol<FakeKeyFn>(xtst_, "XTestFakeKeyEvent")) return false;
  display_ = Symbol<OpenDisplayFn>(x11_, "XOpenDisplay")(display.c_str());
  return display_ != nullptr;
}

void KeyTyper::MovePointer(int x, int y) {
  Symbol<FakeMotionFn>(xtst_, "XTestFakeMotionEvent")(display_, 0, x, y, 0);
  // XSync sends the buffered requests and waits until the server has processed them; without it
  // they could sit in Xlib's buffer while the test sleeps.
  Symbol<SyncFn>(x11_, "XSync")(display_, 0);
}

void KeyTyper::Chord(const std::vector<unsigned long>& keysyms) {
  auto to_keycode = Symbol<KeysymToKeycodeFn>(x11_, "XKeysymToKeycode");
  auto fake_key = Symbol<FakeKeyFn>(xtst_, "XTestFakeKeyEvent");
  // The last two arguments are 1 for press or 0 for release, and the delay. A keycode carries no
  // shift state, so a shifted character needs Shift's keysym earlier in the chord.
  for (unsigned long sym : keysyms) fake_key(display_, to_keycode(display_, sym), 1, 0);
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
    fake_key(display_, to_keycode(display_, *it), 0, 0);
  }
  Symbol<SyncFn>(x11_, "XSync")(display_, 0);
}

// The key stays down in the X server until Release is called with the same keysym.
void KeyTyper::Press(unsigned long keysym) {
  auto to_keycode = Symbol<KeysymToKeycodeFn>(x11_, "XKeysymToKeycode");
  Symbol<FakeKeyFn>(xtst_, "XTestFakeKeyEvent")(display_, to_keycode(display_, keysym), 1, 0);
  Symbol<SyncFn>(x11_, "XSync")(display_, 0);
}

void KeyTyper::Release(unsigned long keysym) {
  auto to_keycode = Symbol<KeysymToKeycodeFn>(x11_, "XKeysymToKeycode");
  Symbol<FakeKeyFn>(xtst_, "XTestFakeKeyEvent")(display_, to_keycode(display_, keysym), 0, 0);
  Symbol<SyncFn>(x11_, "XSync")(display_, 0);
}

void KeyTyper::Type(std::span<const TimedKey> keys) {
  for (const auto& [key, pause] : keys) {
    Chord({key});
    // The pause follows the release, so the last key's pause also passes before Type returns.
    std::this_thread::sleep_for(pause);
  }
}

void OnVirtualDisplay::SetUp() {
  // A missing Xvfb skips the test, whereas one that is installed but does not start fails it.
  if (VirtualDisplay::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string error;
  ASSERT_TRUE(display_.Start(error)) << error;
}

std::map<std::string, std::string> OnVirtualDisplay::WindowEnv(const std::string& snapshot) const {
  // The namespace is spelled out because the member function of the same name hides the free one.
  return desktop_test::WindowEnv(display_, {{"VORKAT_DUMP_PRESENT", snapshot}});
}

void OnVirtualDisplayWithKeys::SetUp() {
  OnVirtualDisplay::SetUp();
  // A skip or failed assertion in the base SetUp returns from that function alone, so it has to be
  // checked here before using a display that may not exist.
  if (IsSkipped() || HasFatalFailure()) return;
  if (!typer_.Open(display_.Name())) GTEST_SKIP() << kNoKeyTyper;
}

}  // namespace desktop_test
