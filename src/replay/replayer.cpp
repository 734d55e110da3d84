// The replay wrapper: the recorded clock, keys and results in order, checked line by line.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/crc32.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "replay/audio_tap.h"
#include "replay/record_replay.h"

namespace platform {

namespace {

constexpr uint64_t kSlice_ns = 10'000'000;  // a paced wait wakes this often to feed the sound

class Replayer;
Replayer* g_replayer = nullptr;

class Replayer final : public Backend {
 public:
  Replayer(std::unique_ptr<Backend> inner, Recording recording, const ReplayOptions& options)
      : inner_(std::move(inner)),
        rec_(std::move(recording)),
        options_(options),
        tap_([this] { return AudioTap::SamplesAt(NowNs()); }) {
    clock_ = rec_.clock0_ns;
    const uint64_t inner_now = inner_->NowNs();
    offset_ns_ = inner_now > clock_ ? inner_now - clock_ : 0;
    EnterScratchFolder();
    g_replayer = this;
    SetKeyFilter(&Replayer::FilterKey);
  }

  ~Replayer() override { LeaveScratchFolder(); }
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  uint64_t NowNs() override {
    if (!live_) return clock_;
    return clock_ + (inner_->NowNs() - live_inner_start_ns_);
  }
  double StartSecondsSinceMidnight() override { return rec_.startTime_s; }

  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (live_) {
      inner_->Wait(InnerDeadline(deadline_ns), wake_on_key);
      return;
    }
    const RecordedCall* call = NextCall();
    if (!call) {
      EndOfCalls();
      inner_->Wait(InnerDeadline(deadline_ns), wake_on_key);
      return;
    }
    if (call->resultKind) Diverged("the program waited where the recording has another call");
    Apply(*call);
    Advance(call->explicitClock ? clock_ + call->clockDelta_ns : std::max(clock_, deadline_ns));
    CallDone('w', deadline_ns, wake_on_key);
  }

  bool OpenAudio(AudioSource* source) override {
    if (live_) return inner_->OpenAudio(source);
    tap_.SetSource(source);
    // A recording of one game starts far into its run: the tone generator is brought to that
    // clock without synthesising the sound before the game.
    if (!rec_.game.empty()) tap_.SkipTo(AudioTap::SamplesAt(clock_));
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    inner_->OpenAudio(&tap_);  // the sound plays whatever the recorded result was
    return NonWaitCall('a');
  }

  bool RunInteractiveShell() override {
    if (live_) return inner_->RunInteractiveShell();
    return NonWaitCall('h');  // the shell is not started again: only its result counts
  }

  void BeginFileUpdate(const char* path) override { inner_->BeginFileUpdate(path); }
  void EndFileUpdate(const char* path) override { inner_->EndFileUpdate(path); }
  void SetLineEntry(bool active) override { inner_->SetLineEntry(active); }

  void Shutdown(int status) override {
    if (shut_down_) return;
    shut_down_ = true;
    if (!live_ && !stopped_ && !failed_ && !pacing_) {  // not a window closed by the user
      // The program ends by itself: so must the recorded one, here and with this status.
      if (next_call_ != rec_.calls.size() || rec_.end != RecordingEnd::Exit || rec_.endInsideCall ||
          rec_.exitStatus != status) {
        shut_down_ = false;
        Diverged("the program ended (status " + std::to_string(status) +
                 ") where the recording goes on");
      }
      CheckFinalFiles();
    }
    SetKeyFilter(nullptr);
    LeaveScratchFolder();
    inner_->Shutdown(cut_short_ ? 2 : status);
    if (cut_short_) {
      std::fflush(stdout);
      std::_Exit(2);
    }
  }

 private:
  static bool FilterKey(std::string_view key) {
    if (!g_replayer || g_replayer->injecting_ || g_replayer->live_) return true;
    if (key == "\x1b" || IsCloseEvent(key)) g_replayer->escape_ = true;  // the user ends it
    return false;  // the user's keys take no part in a replay
  }

  [[noreturn]] void Diverged(const std::string& why) {
    std::fprintf(stderr, "vorkat: %s: the replay went another way at call %zu: %s\n",
                 options_.path.c_str(), next_call_, why.c_str());
    failed_ = true;
    EndProgram(2);
  }

  const RecordedCall* NextCall() {
    if (next_call_ >= rec_.calls.size()) return nullptr;
    return &rec_.calls[next_call_++];
  }

  void Apply(const RecordedCall& call) {
    injecting_ = true;
    for (uint32_t k = 0; k < call.keyCount; ++k) PushKey(rec_.keys[call.firstKey + k]);
    injecting_ = false;
    if (call.random) SetRandomState(*call.random);
  }

  bool NonWaitCall(char kind) {
    const RecordedCall* call = NextCall();
    if (!call) {
      EndOfCalls();
      return kind == 'h' ? inner_->RunInteractiveShell() : true;
    }
    if (call->resultKind != kind) Diverged("the program made another call than the recorded one");
    Apply(*call);
    Advance(call->explicitClock ? clock_ + call->clockDelta_ns : clock_);
    CallDone(kind, 0, false);
    return call->result;
  }

  // Moves the clock to `next`, at the recorded pace when paced, rendering the sound on the way.
  void Advance(uint64_t next) {
    if (options_.paced) {
      const uint64_t target = next + offset_ns_;
      pacing_ = true;
      bool waited = false;
      for (;;) {
        const uint64_t now = inner_->NowNs();
        if (now > offset_ns_) tap_.RenderTo(AudioTap::SamplesAt(std::min(next, now - offset_ns_)));
        if (escape_) {
          stopped_ = true;
          std::fprintf(stderr, "vorkat: %s: replay stopped by Esc\n", options_.path.c_str());
          EndProgram(0);
        }
        // One wait at least, behind time or not, so that the window shows what was drawn.
        if (now >= target && waited) break;
        inner_->Wait(std::min(target, now + kSlice_ns), true);
        waited = true;
      }
      pacing_ = false;
    }
    clock_ = next;
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
  }

  void CallDone(char kind, uint64_t value, bool flag) {
    requests_ = HashRequest(requests_, kind, value, flag);
    const bool last_open = rec_.lastCall.has_value();
    while (line_ < rec_.checks.size() && rec_.checks[line_].callEnd == next_call_ &&
           !(last_open && line_ + 1 == rec_.checks.size())) {
      CheckLine();
    }
  }

  void CheckLine() {
    const RecordingCheck& check = rec_.checks[line_];
    if (check.requests != requests_)
      Diverged("the program asked its backend for other things (line check " +
               std::to_string(line_ + 1) + ")");
    if (check.random != RandomState())
      Diverged("the random numbers differ (line check " + std::to_string(line_ + 1) + ")");
    requests_ = kRequestHashStart;
    ++line_;
  }

  // The program asks for a call beyond the recorded ones.
  void EndOfCalls() {
    const std::string& file = options_.path;
    if (rec_.end == RecordingEnd::Exit && !rec_.endInsideCall)
      Diverged("the recorded run ended here, but the replay goes on");
    if (rec_.end == RecordingEnd::Crash && !rec_.endInsideCall)
      Diverged("the recorded run crashed here, but the replay did not");
    if (rec_.lastCall) Apply(*rec_.lastCall);
    while (line_ < rec_.checks.size()) CheckLine();
    // On to where the recorded run was in this call when it ended.
    if (rec_.endInsideCall && !options_.paced) Advance(clock_ + rec_.endInsideCall_ns);
    if (rec_.end == RecordingEnd::Crash) {
      std::fprintf(stderr, "vorkat: %s: the recorded run crashed inside its backend here\n",
                   file.c_str());
      failed_ = true;
      EndProgram(2);
    }
    if (rec_.end == RecordingEnd::Exit) CheckFinalFiles();
    if (rec_.end == RecordingEnd::CutShort) {
      std::fprintf(stderr,
                   "vorkat: %s: the recording is cut short after %zu calls (no end line: its "
                   "program was killed)%s\n",
                   file.c_str(), rec_.calls.size(),
                   options_.paced ? "" : "; the bench goes on from here");
      cut_short_ = true;
    }
    if (options_.paced) {
      stopped_ = true;
      EndProgram(cut_short_ ? 2 : rec_.exitStatus);
    }
    HandOver();
  }

  // From here on the bench runs live, on from the replay's clock.
  void HandOver() {
    live_ = true;
    live_inner_start_ns_ = inner_->NowNs();
    SetKeyFilter(nullptr);
    tap_.PassThrough();
    LeaveScratchFolder();
  }

  uint64_t InnerDeadline(uint64_t deadline_ns) {
    if (deadline_ns == UINT64_MAX) return UINT64_MAX;
    if (!live_) return deadline_ns;
    const uint64_t now = NowNs();
    const uint64_t inner_now = inner_->NowNs();
    return deadline_ns <= now ? inner_now : inner_now + (deadline_ns - now);
  }

  void CheckFinalFiles() {
    for (const auto& [name, crc] : rec_.finalFiles) {
      const auto bytes = ReadRecordedFile(name);
      const std::optional<uint32_t> now =
          bytes ? std::optional<uint32_t>(Crc32(*bytes)) : std::nullopt;
      if (now != crc) Diverged("the file " + name + " differs at the end");
    }
  }

  // The recorded files, in a fresh folder of their own: a replay never touches the user's.
  void EnterScratchFolder() {
    std::error_code ec;
    original_dir_ = std::filesystem::current_path(ec);
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "vorkat-replay-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::fprintf(stderr, "vorkat: --replay: cannot make a scratch folder\n");
      std::exit(1);
    }
    scratch_dir_ = pattern;
    for (const RecordedFile& f : rec_.files) {
      if (!f.bytes) continue;
      std::FILE* out = std::fopen((scratch_dir_ / f.name).c_str(), "wb");
      const bool ok =
          out && std::fwrite(f.bytes->data(), 1, f.bytes->size(), out) == f.bytes->size();
      if (out) std::fclose(out);
      if (!ok) {
        std::fprintf(stderr, "vorkat: --replay: cannot write %s\n", f.name.c_str());
        std::exit(1);
      }
    }
    std::filesystem::current_path(scratch_dir_, ec);
    if (ec) {
      std::fprintf(stderr, "vorkat: --replay: cannot enter the scratch folder\n");
      std::exit(1);
    }
  }

  void LeaveScratchFolder() {
    if (scratch_dir_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(original_dir_, ec);
    std::filesystem::remove_all(scratch_dir_, ec);
    scratch_dir_.clear();
  }

  std::unique_ptr<Backend> inner_;
  Recording rec_;
  ReplayOptions options_;
  AudioTap tap_;
  uint64_t clock_ = 0;
  uint64_t offset_ns_ = 0;  // inner clock minus recorded clock, for pacing
  size_t next_call_ = 0;
  size_t line_ = 0;
  uint32_t requests_ = kRequestHashStart;
  bool injecting_ = false;
  bool escape_ = false;
  bool pacing_ = false;
  bool stopped_ = false;  // ended by the user or at the end of a paced replay
  bool failed_ = false;
  bool cut_short_ = false;
  bool shut_down_ = false;
  bool live_ = false;
  uint64_t live_inner_start_ns_ = 0;
  std::filesystem::path original_dir_;
  std::filesystem::path scratch_dir_;
};

}  // namespace

std::optional<Recording> LoadRecording(const std::string& path, std::string* reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (reason) *reason = "cannot be read";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.append(buffer, n);
    if (bytes.size() > kMaxRecordingBytes) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (reason) *reason = "cannot be read";
    return std::nullopt;
  }
  return ParseRecording(bytes, reason);
}

std::unique_ptr<Backend> MakeReplayer(std::unique_ptr<Backend> inner, Recording recording,
                                      const ReplayOptions& options) {
  return std::make_unique<Replayer>(std::move(inner), std::move(recording), options);
}

}  // namespace platform
