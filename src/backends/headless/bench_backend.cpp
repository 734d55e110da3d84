// The headless bench: virtual time driven by a command script, answers as JSON lines.
#include "backends/headless/bench_backend.h"

#include <algorithm>
#include <cerrno>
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

class BenchBackend final : public Backend {
 public:
  BenchBackend(std::istream& in, std::ostream& out, double start_s)
      : in_(in), out_(out), start_s_(start_s) {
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
        if (!std::getline(in_, line)) break;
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

  // Executes commands until one starts a run; the end of the input is `quit`.
  void ReadCommandsUntilRun() {
    std::string line;
    for (;;) {
      if (in_.rdbuf()->in_avail() <= 0) out_.flush();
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
    return bench::MakeStreamBench(std::cin, std::cout, options.startTime_s);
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
  return std::make_unique<bench::BenchBackend>(std::move(script), std::cout, options.startTime_s);
}

}  // namespace platform
