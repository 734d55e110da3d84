// The recording wrapper: the program's clock steps only in backend calls, whose outcomes it notes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/atomic_file.h"
#include "base/crc32.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "replay/audio_tap.h"
#include "replay/record_replay.h"

// Present in the sanitizers' runtimes: called when a sanitizer ends the program.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace platform {

namespace {

// A long wait is split into slices so that the speaker is rendered on time for the device.
constexpr uint64_t kSlice_ns = 10'000'000;
// A wait that ends this little after its deadline counts as ending at it: the program's clock
// then stays on the schedule it asked for, and the recording needs no time for the call.
constexpr uint64_t kSnap_ns = 3'000'000;

class Recorder;
Recorder* g_recorder = nullptr;

class Recorder final : public Backend {
 public:
  Recorder(std::unique_ptr<Backend> inner, const RecordOptions& options,
           std::unique_ptr<AtomicFile> out)
      : inner_(std::move(inner)),
        options_(options),
        part_path_(options.path + ".part"),
        out_(std::move(out)),
        tap_([this] { return AudioTap::SamplesAt(inner_->NowNs()); }) {
    Recording header;
    header.startTime_s = inner_->StartSecondsSinceMidnight();
    header.clock0_ns = inner_->NowNs();
    header.origin = options.origin;
    header.program = options.program;
    for (const RecordOptions::File& file : options.files)
      header.files.push_back({file.name, ReadRecordedFile(file.path)});
    start_s_ = header.startTime_s;
    clock_ = header.clock0_ns;
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    Write(encoder_.Header(header));
    g_recorder = this;
    SetKeyFilter(&Recorder::NoteKey);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(&Recorder::OnDeath);
    // A run that ends by exit() behind the program's back (a library whose display went away
    // exits with 1) still leaves a whole recording.
    static bool at_exit_installed = false;
    if (!at_exit_installed) at_exit_installed = std::atexit(&Recorder::OnExit) == 0;
  }

  ~Recorder() override { Shutdown(0); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The program reads the clock only between calls; during one, the bench's commands read it
  // (the `state` of a run that ended inside a wait), and they see the backend's own.
  uint64_t NowNs() override { return in_call_ ? std::max(clock_, inner_->NowNs()) : clock_; }
  double StartSecondsSinceMidnight() override { return start_s_; }

  // While a device plays the tap's sound the waits must come in slices; otherwise the backend
  // may sleep on (the clock it returns is recorded).
  void SetIdleUntil(uint64_t ns) override {
    if (!tap_.HasDevice()) inner_->SetIdleUntil(ns);
  }

  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    call_random_ = RandomState();
    in_call_ = true;
    for (;;) {
      uint64_t real = inner_->NowNs();
      // A sound device needs the samples as they fall due; a bench pulls them itself.
      const uint64_t slice_end = real >= deadline_ns || !tap_.HasDevice()
                                     ? deadline_ns
                                     : std::min(deadline_ns, real + kSlice_ns);
      inner_->Wait(slice_end, wake_on_key);
      real = inner_->NowNs();
      tap_.RenderTo(AudioTap::SamplesAt(std::min(real, deadline_ns)));
      if ((wake_on_key && (QueuedKeys() > 0 || ClosePending())) || real >= deadline_ns) break;
    }
    in_call_ = false;
    if (RandomState() != call_random_) encoder_.AddRandom(RandomState());
    FinishCall('w', deadline_ns, wake_on_key, std::max(clock_, deadline_ns));
  }

  bool OpenAudio(AudioSource* source) override {
    tap_.SetSource(source);
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    call_random_ = RandomState();
    in_call_ = true;
    const bool ok = inner_->OpenAudio(&tap_);
    in_call_ = false;
    encoder_.AddResult('a', ok);
    FinishCall('a', 0, false, clock_);
    return ok;
  }

  bool RunInteractiveShell() override {
    call_random_ = RandomState();
    in_call_ = true;
    const bool ran = inner_->RunInteractiveShell();
    in_call_ = false;
    encoder_.AddResult('h', ran);
    FinishCall('h', 0, false, clock_);
    return ran;
  }

  void BeginFileUpdate(const char* path) override { inner_->BeginFileUpdate(path); }
  void EndFileUpdate(const char* path) override { inner_->EndFileUpdate(path); }
  void SetLineEntry(bool active) override { inner_->SetLineEntry(active); }

  void Shutdown(int status) override {
    if (done_) return;
    const bool saved = Close(RecordingEnd::Exit, status);
    // A run whose recording was lost does not end as a success.
    const int final_status = !saved && status == 0 ? 1 : status;
    inner_->Shutdown(final_status);
    if (final_status != status) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::exit(final_status);
    }
  }

 private:
  static bool NoteKey(std::string_view key) {
    if (g_recorder && !g_recorder->done_) {
      if (!g_recorder->in_call_ && !g_recorder->warned_) {
        g_recorder->warned_ = true;
        std::fprintf(stderr,
                     "vorkat: --record: a key arrived outside a backend call; the recording "
                     "may not replay\n");
      }
      g_recorder->encoder_.AddKey(key);
    }
    return true;
  }

  static void OnExit() {
    if (g_recorder && !g_recorder->done_) g_recorder->Close(RecordingEnd::Exit, 1);
  }

  static void OnDeath() {
    if (g_recorder && !g_recorder->done_) g_recorder->Close(RecordingEnd::Crash, 0);
  }

  void FinishCall(char kind, uint64_t value, bool flag, uint64_t expected) {
    const uint64_t real = inner_->NowNs();
    const bool on_time = real >= expected && real - expected <= kSnap_ns;
    const uint64_t next = on_time ? expected : std::max(real, clock_);
    encoder_.EndCall(!on_time, next - clock_, kind, value, flag);
    clock_ = next;
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    if (encoder_.CallsOnLine() >= kCallsPerLine) Write(encoder_.TakeLine(RandomState()));
  }

  // Each line goes to the file as it is complete (one write), so that a killed run leaves whole
  // lines.
  void Write(const std::string& text) {
    if (!out_ || text.empty() || write_failed_) return;
    if (!out_->Write(text)) {
      std::fprintf(stderr, "vorkat: --record: cannot write %s: %s\n", part_path_.c_str(),
                   out_->Error().c_str());
      write_failed_ = true;
    }
  }

  // Writes the last line and the end line, and puts the complete file in its place. False when
  // the recording could not be saved whole.
  bool Close(RecordingEnd how, int status) {
    done_ = true;
    SetKeyFilter(nullptr);
    // A random state the bench set in the call that ended the program.
    if (in_call_ && RandomState() != call_random_) encoder_.AddRandom(RandomState());
    Write(encoder_.TakeLine(RandomState()));
    const uint64_t inside_ns = in_call_ ? std::max(clock_, inner_->NowNs()) - clock_ : 0;
    Write(encoder_.EndLine(how, status, in_call_, inside_ns, FinalChecksums()));
    if (g_recorder == this) g_recorder = nullptr;
    if (!out_) return false;
    bool ok = !write_failed_;
    if (ok && !out_->Commit()) {
      std::fprintf(stderr, "vorkat: --record: cannot save %s: %s\n", options_.path.c_str(),
                   out_->Error().c_str());
      ok = false;
    }
    if (!ok) {
      out_->Abort();  // the part written stays, up to its last whole line
      std::fprintf(stderr, "vorkat: --record: the recording stays incomplete in %s\n",
                   part_path_.c_str());
    }
    out_.reset();
    return ok;
  }

  // The files' checksums now, under their names in the recording.
  std::vector<std::pair<std::string, std::optional<uint32_t>>> FinalChecksums() const {
    std::vector<std::string> paths;
    for (const RecordOptions::File& file : options_.files) paths.push_back(file.path);
    auto sums = FileChecksums(paths);
    for (size_t i = 0; i < sums.size(); ++i) sums[i].first = options_.files[i].name;
    return sums;
  }

  std::unique_ptr<Backend> inner_;
  RecordOptions options_;
  std::string part_path_;
  std::unique_ptr<AtomicFile> out_;
  AudioTap tap_;
  RecordingEncoder encoder_;
  double start_s_ = 0;
  uint64_t clock_ = 0;
  bool in_call_ = false;
  bool done_ = false;
  bool warned_ = false;
  bool write_failed_ = false;
  uint32_t call_random_ = 0;  // the random state when the current call began
};

}  // namespace

std::optional<std::string> ReadRecordedFile(const std::string& name) {
  // As the table's own reader: only a regular file, opened and read without ever waiting (a
  // FIFO would block the open, a device may never end).
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(kMaxRecordedFileBytes, '\0');
  size_t got = 0;
  bool failed = false;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

std::vector<std::pair<std::string, std::optional<uint32_t>>> FileChecksums(
    const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::optional<uint32_t>>> out;
  for (const std::string& name : names) {
    const auto bytes = ReadRecordedFile(name);
    out.emplace_back(name, bytes ? std::optional<uint32_t>(Crc32(*bytes)) : std::nullopt);
  }
  return out;
}

std::unique_ptr<Backend> MakeRecorder(std::unique_ptr<Backend> inner,
                                      const RecordOptions& options) {
  // The recording is FILE.part until the run ends; a FILE that cannot be replaced (a folder, a
  // device, a FIFO, a file this user may not write) is refused before anything runs.
  auto out = std::make_unique<AtomicFile>();
  if (!out->Begin(options.path, {options.path + ".part", true})) {
    std::fprintf(stderr, "vorkat: --record: cannot record to %s: %s\n", options.path.c_str(),
                 out->Error().c_str());
    return nullptr;
  }
  return std::make_unique<Recorder>(std::move(inner), options, std::move(out));
}

}  // namespace platform
