// The headless bench: virtual time driven by a command script, answers as JSON lines.
#include "backends/headless/bench_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "backends/backends.h"
#include "backends/headless/audio_recording.h"
#include "backends/headless/bench_commands.h"
#include "machine/display.h"
#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "machine/system.h"
#include "machine/window_events.h"

namespace platform::bench {

namespace {

// Set by SIGTERM or SIGHUP; the handler also writes a byte into the wake pipe, so that a bench
// waiting for its next command (on any thread's signal) wakes up.
volatile std::sig_atomic_t g_terminated = 0;
int g_wake_fds[2] = {-1, -1};

void OnTerminate(int /*signal*/) {
  g_terminated = 1;
  const int saved = errno;
  if (g_wake_fds[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake_fds[1], &byte, 1);
  }
  errno = saved;
}

// SIGTERM and SIGHUP (a closed terminal) end the bench as `quit` does, at its next wait, so
// that a recording is finished and closed. A second signal ends it at once.
void CatchTermination() {
  if (::pipe2(g_wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_fds[0] = g_wake_fds[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

class BenchBackend final : public Backend {
 public:
  BenchBackend(std::istream& in, std::ostream& out, double start_s, int in_fd = -1)
      : in_(in), out_(out), start_s_(start_s), in_fd_(in_fd) {
    SetChangeTracking(false);  // nothing is shown, so no changed rectangles are needed
  }

  // A bench that owns the script file it reads.
  BenchBackend(std::unique_ptr<std::istream> script, std::ostream& out, double start_s)
      : owned_(std::move(script)), in_(*owned_), out_(out), start_s_(start_s) {
    SetChangeTracking(false);
  }

  ~BenchBackend() override { SetChangeTracking(true); }
  BenchBackend(const BenchBackend&) = delete;
  BenchBackend& operator=(const BenchBackend&) = delete;

  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return start_s_; }

  // Virtual time moves only here: up to the deadline, but never past the end of the `run` in
  // progress; at that end the bench answers and reads commands until the next `run`.
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (!started_) {
      started_ = true;
      ReadCommandsUntilRun();
    }
    for (;;) {
      if (g_terminated) EndBySignal();
      DeliverTypedKeys();
      if (wake_on_key && (QueuedKeys() > 0 || ClosePending())) break;
      if (deadline_ns <= now_ns_) break;
      // A held key's next repeat ends the step too; it enters the queue on time.
      const uint64_t repeat_in = NsUntilNextKeyRepeat();
      const uint64_t repeat_ns = repeat_in == UINT64_MAX ? UINT64_MAX : now_ns_ + repeat_in;
      AdvanceTo(std::min({deadline_ns, *run_end_ns_, repeat_ns}));
      DeliverKeyRepeats();
      if (now_ns_ == *run_end_ns_) {
        run_end_ns_.reset();
        Answer(TimeJson(now_ns_));
        ReadCommandsUntilRun();
      }
    }
    // Nothing is shown, but the display's change tracking is reset as after a present.
    const Screen& screen = GetScreen();
    if (screen.fullDirty || screen.dirtyCount > 0 || screen.version != presented_version_) {
      presented_version_ = screen.version;
      MarkPresented();
    }
  }

  bool OpenAudio(AudioSource* source) override {
    audio_.Open(source);
    return true;
  }

  bool RunInteractiveShell() override { return false; }

  // After the exit line the final screen can still be read back, until `quit` or the end of
  // the input.
  void Shutdown(int status) override {
    if (shut_down_) return;
    shut_down_ = true;
    Answer(ExitJson(status));
    if (!input_done_) {
      std::string line;
      for (;;) {
        if (in_.rdbuf()->in_avail() <= 0) out_.flush();
        if (!AwaitInput() || !std::getline(in_, line)) break;
        const Outcome outcome = HandleCommandAfterExit(line, &audio_);
        if (!outcome.reply.empty()) Answer(outcome.reply);
        if (outcome.quit) break;
      }
    }
    out_.flush();
  }

 private:
  void AdvanceTo(uint64_t ns) {
    if (ns <= now_ns_) return;
    now_ns_ = ns;
    audio_.AdvanceTo(now_ns_);
  }

  // Answers are written out when the bench would otherwise wait for input (and at the end): a
  // client that sends several commands at once gets their answers in one write, and one that
  // waits for each answer still gets it at once.
  void Answer(const std::string& line) { out_ << line << '\n'; }

  // Sleeps until a command can be read from `in_fd_` or a termination signal came; false for
  // the signal. A stream without a descriptor (a script file) never keeps the bench waiting.
  bool AwaitInput() {
    if (in_fd_ < 0 || g_terminated || in_.rdbuf()->in_avail() > 0) return !g_terminated;
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake_fds[0], POLLIN, 0}};
    while (!g_terminated) {
      const int n = ::poll(fds, g_wake_fds[0] >= 0 ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[0].revents != 0) break;  // a command, the end or an error: getline sees it
    }
    return !g_terminated;
  }

  // The end after SIGTERM or SIGHUP: as `quit`, with no commands read after the exit line.
  [[noreturn]] void EndBySignal() {
    input_done_ = true;
    EndProgram(0);
  }

  // Executes commands until one starts a run; the end of the input is `quit`.
  void ReadCommandsUntilRun() {
    std::string line;
    for (;;) {
      if (in_.rdbuf()->in_avail() <= 0) out_.flush();
      if (!AwaitInput()) EndBySignal();
      if (!std::getline(in_, line)) {
        input_done_ = true;
        EndProgram(0);
      }
      const Outcome outcome = HandleCommand(line, &audio_);
      if (!outcome.reply.empty()) Answer(outcome.reply);
      if (outcome.quit) {
        input_done_ = true;
        EndProgram(0);
      }
      if (outcome.run_ns) {
        run_end_ns_ = now_ns_ + std::min(*outcome.run_ns, UINT64_MAX - now_ns_);
        return;
      }
    }
  }

  std::unique_ptr<std::istream> owned_;
  std::istream& in_;
  std::ostream& out_;
  double start_s_;
  int in_fd_;  // the descriptor under `in_` when it is one that can keep the bench waiting
  uint64_t now_ns_ = 0;
  bool started_ = false;
  bool shut_down_ = false;
  bool input_done_ = false;             // `quit` was read, or the end of the input
  std::optional<uint64_t> run_end_ns_;  // set between a `run` and its answer
  uint64_t presented_version_ = 0;
  AudioRecording audio_;
};

}  // namespace

std::unique_ptr<Backend> MakeStreamBench(std::istream& in, std::ostream& out, double start_s) {
  return std::make_unique<BenchBackend>(in, out, start_s);
}

}  // namespace platform::bench

namespace platform {

std::unique_ptr<Backend> MakeBenchBackend(const BenchOptions& options) {
  if (options.script.empty()) {
    // The standard streams buffer on their own, so that the bench can see whether more
    // commands are waiting before it writes its answers out.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    bench::CatchTermination();
    return std::make_unique<bench::BenchBackend>(std::cin, std::cout, options.startTime_s,
                                                 STDIN_FILENO);
  }
  std::error_code error;
  if (std::filesystem::is_directory(options.script, error)) {
    std::fprintf(stderr, "vorkat: cannot read the bench script %s: it is a folder\n",
                 options.script.c_str());
    return nullptr;
  }
  auto script = std::make_unique<std::ifstream>(options.script);
  if (!*script) {
    std::fprintf(stderr, "vorkat: cannot read the bench script %s: %s\n", options.script.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  bench::CatchTermination();
  return std::make_unique<bench::BenchBackend>(std::move(script), std::cout, options.startTime_s);
}

}  // namespace platform
