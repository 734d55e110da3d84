// The recording wrapper: the program's clock steps only in backend calls, whose outcomes it notes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/atomic_file.h"
#include "machine/random.h"
#include "machine/system.h"
#include "replay/call_recorder.h"
#include "replay/record_replay.h"

// Present in the sanitizers' runtimes: called when a sanitizer ends the program.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace platform {

namespace {

class Recorder;
Recorder* g_recorder = nullptr;

class Recorder final : public CallRecorder {
 public:
  Recorder(std::unique_ptr<Backend> inner, const RecordOptions& options,
           std::unique_ptr<AtomicFile> out)
      : CallRecorder(std::move(inner), "--record"),
        options_(options),
        part_path_(options.path + ".part"),
        out_(std::move(out)) {
    Recording header;
    header.startTime_s = StartSecondsSinceMidnight();
    header.clock0_ns = Clock();
    header.origin = options.origin;
    header.program = options.program;
    for (const RecordOptions::File& file : options.files)
      header.files.push_back({file.name, ReadRecordedFile(file.path)});
    Write(encoder_.Header(header));
    TrackFiles(options.files, header.files);
    g_recorder = this;
    SetEncoder(&encoder_);
    NoteKeys(true);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(&Recorder::OnDeath);
    // A run that ends by exit() behind the program's back (a library whose display went away
    // exits with 1) still leaves a whole recording.
    static bool at_exit_installed = false;
    if (!at_exit_installed) at_exit_installed = std::atexit(&Recorder::OnExit) == 0;
  }

  ~Recorder() override { Shutdown(0); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Shutdown(int status) override {
    if (done_) return;
    const bool saved = Close(RecordingEnd::Exit, status);
    // A run whose recording was lost does not end as a success.
    const int final_status = !saved && status == 0 ? 1 : status;
    Inner().Shutdown(final_status);
    if (final_status != status) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::exit(final_status);
    }
  }

 private:
  static void OnExit() {
    if (g_recorder && !g_recorder->done_) g_recorder->Close(RecordingEnd::Exit, 1);
  }

  static void OnDeath() {
    if (g_recorder && !g_recorder->done_) g_recorder->Close(RecordingEnd::Crash, 0);
  }

  void LineDone(const std::string& line) override { Write(line); }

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
    NoteKeys(false);
    // A random state the bench set in the call that ended the program.
    NoteRandomOfOpenCall();
    SetEncoder(nullptr);
    Write(encoder_.TakeLine(RandomState()));
    const bool inside = InCall();
    Write(encoder_.EndLine(how, status, inside, InsideNs(), SeenChecksums()));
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

  RecordOptions options_;
  std::string part_path_;
  std::unique_ptr<AtomicFile> out_;
  RecordingEncoder encoder_;
  bool done_ = false;
  bool write_failed_ = false;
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
