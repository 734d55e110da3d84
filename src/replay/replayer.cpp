// The replay wrapper: the recorded clock, keys and results in order, checked line by line.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/atomic_file.h"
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
// What a real run can show: a wait with a deadline ends at most this late, and no call takes
// longer than kMaxCall_ns (a wait for a key, the shell). The replay of a call then has a fixed
// budget of work (the sound it renders), whatever the file says.
constexpr uint64_t kMaxLate_ns = 60'000'000'000;
constexpr uint64_t kMaxCall_ns = 3'600'000'000'000;
constexpr uint64_t kNoDeadline = UINT64_MAX;

class Replayer;
Replayer* g_replayer = nullptr;
std::string g_scratch_folder;

class Replayer final : public Backend {
 public:
  Replayer(std::unique_ptr<Backend> inner, Recording recording, const ReplayOptions& options)
      : inner_(std::move(inner)),
        rec_(std::move(recording)),
        options_(options),
        tap_([this] { return AudioTap::SamplesAt(NowNs()); }) {
    clock_ = rec_.clock0_ns;
    // A recording of one game starts far into its run: the replay plays from its first call
    // on, whatever the inner clock says (a page's clock stands at 0 until its first click).
    offset_ns_ = static_cast<int64_t>(inner_->NowNs()) - static_cast<int64_t>(clock_);
    EnterScratchFolder();
    g_replayer = this;
    SetKeyFilter(&Replayer::FilterKey);
  }

  ~Replayer() override { RemoveScratchFolder(); }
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
    CheckClockStep(*call, deadline_ns, kMaxLate_ns);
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
    // At the recorded pace the backend plays what the replay rendered, as a sound device's
    // thread does, also when it takes the sound on the program's thread (the page).
    if (options_.paced) tap_.PlayFromRingOnEveryThread();
    inner_->OpenAudio(&tap_);  // the sound plays whatever the recorded result was
    return NonWaitCall('a');
  }

  bool RunInteractiveShell() override {
    if (live_) return inner_->RunInteractiveShell();
    return NonWaitCall('h');  // the shell is not started again: only its result counts
  }

  // The program reads a recorded file next: where the recorded run found it changed by
  // another program, the scratch folder's copy becomes what that run read.
  void BeginFileUpdate(const char* path) override {
    inner_->BeginFileUpdate(path);
    if (live_ || next_read_ >= rec_.reads.size()) return;
    const RecordedRead& read = rec_.reads[next_read_];
    if (read.calls != next_call_ || std::filesystem::path(path).filename() != read.file.name)
      return;
    ++next_read_;
    const std::string copy = (scratch_dir_ / read.file.name).string();
    std::string cause;
    std::error_code ec;
    if (read.file.bytes) {
      cause = WriteFileAtomically(copy, *read.file.bytes);
    } else if (!std::filesystem::remove(copy, ec) && ec) {
      cause = ec.message();
    }
    if (!cause.empty()) Fail("cannot write " + read.file.name + " in the scratch folder: " + cause);
  }
  void EndFileUpdate(const char* path) override { inner_->EndFileUpdate(path); }
  void SetLineEntry(bool active) override { inner_->SetLineEntry(active); }

  void Shutdown(int status) override {
    if (shut_down_) return;
    shut_down_ = true;
    if (!live_ && !stopped_ && !failed_ && !pacing_) {  // not a window closed by the user
      // The program ends by itself: so must the recorded one, here and with this status.
      // Between two calls, or inside the last one as its recorded keys arrive (the close
      // event of a window with no game listening ends the program from inside the call).
      if (next_call_ != rec_.callCount || rec_.end != RecordingEnd::Exit ||
          rec_.endInsideCall != in_last_call_ || rec_.exitStatus != status) {
        shut_down_ = false;
        Diverged("the program ended (status " + std::to_string(status) +
                 ") where the recording goes on");
      }
      while (line_ < rec_.checks.size()) CheckLine();
      if (next_read_ < rec_.reads.size()) {
        shut_down_ = false;
        Diverged("the recorded run read " + rec_.reads[next_read_].file.name +
                 " where the replay did not");
      }
      CheckFinalFiles();
    }
    SetKeyFilter(nullptr);
    RemoveScratchFolder();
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
    Fail("the replay went another way at call " + std::to_string(next_call_) + ": " + why);
  }

  [[noreturn]] void Impossible(const std::string& why) {
    Fail("call " + std::to_string(next_call_) + " cannot come from a real run: " + why);
  }

  // Ends the program with status 2 and one line. The scratch folder goes first: this may be
  // reached while the program is already ending, when no Shutdown follows.
  [[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "vorkat: %s: %s\n", options_.path.c_str(), why.c_str());
    failed_ = true;
    RemoveScratchFolder();
    EndProgram(2);
  }

  // A call's clock is what a real run can show: a wait ends at its deadline (or a little
  // later), one without a deadline only when a key or the user ends it.
  void CheckClockStep(const RecordedCall& call, uint64_t deadline_ns, uint64_t late_ns) {
    if (!call.explicitClock) {
      if (deadline_ns == kNoDeadline) Impossible("a wait without a deadline ended on time");
      if (deadline_ns > clock_ && deadline_ns - clock_ > kMaxCall_ns)
        Impossible("a wait of " + std::to_string(deadline_ns - clock_) + " ns");
      return;
    }
    uint64_t limit = kMaxCall_ns;
    if (deadline_ns != kNoDeadline) {
      const uint64_t wait = deadline_ns > clock_ ? deadline_ns - clock_ : 0;
      limit = std::min(limit, wait + late_ns);
    }
    if (call.clockDelta_ns > limit)
      Impossible("the clock moves by " + std::to_string(call.clockDelta_ns) + " ns where at most " +
                 std::to_string(limit) + " ns can pass");
  }

  // The next call, stepping through runs of plain calls one at a time.
  const RecordedCall* NextCall() {
    if (run_ >= rec_.calls.size()) return nullptr;
    const RecordedCall* call = &rec_.calls[run_];
    if (++within_ >= call->count) {
      ++run_;
      within_ = 0;
    }
    ++next_call_;
    return call;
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
    // Opening the sound takes a moment; the shell as long as the user stays in it.
    CheckClockStep(*call, clock_, kind == 'h' ? kMaxCall_ns : kMaxLate_ns);
    Apply(*call);
    Advance(call->explicitClock ? clock_ + call->clockDelta_ns : clock_);
    CallDone(kind, 0, false);
    return call->result;
  }

  // Moves the clock to `next`, at the recorded pace when paced, rendering the sound on the way.
  void Advance(uint64_t next) {
    if (options_.paced) {
      const uint64_t target = InnerAt(next);
      pacing_ = true;
      bool waited = false;
      for (;;) {
        const uint64_t now = inner_->NowNs();
        tap_.RenderTo(AudioTap::SamplesAt(std::min(next, RecordedAt(now))));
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
    if (next_read_ < rec_.reads.size() && rec_.reads[next_read_].calls < next_call_)
      Diverged("the recorded run read " + rec_.reads[next_read_].file.name +
               " where the replay did not");
    while (line_ < rec_.checks.size() && rec_.checks[line_].callEnd == next_call_ &&
           !(line_ + 1 == rec_.checks.size() && LastLineWrittenAtTheEnd())) {
      CheckLine();
    }
  }

  // The recorder writes a line as its 64th call ends, and the last one when the run ends (with
  // the random state of that moment: the program may have drawn on after its last call, as the
  // table does when a key typed ahead ends it at once). That last line is checked where the run
  // ended (EndOfCalls, Shutdown), unless it was already whole when its last call ended and
  // holds no tokens of a call the run ended in.
  bool LastLineWrittenAtTheEnd() const {
    if (rec_.checks.empty()) return false;
    if (rec_.lastCall) {
      const RecordedCall& open = *rec_.lastCall;
      if (open.keyCount > 0 || open.random || open.resultKind) return true;
    }
    const uint64_t before =
        rec_.checks.size() >= 2 ? rec_.checks[rec_.checks.size() - 2].callEnd : 0;
    return rec_.checks.back().callEnd - before < kCallsPerLine;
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
    in_last_call_ = true;
    if (rec_.lastCall) Apply(*rec_.lastCall);
    while (line_ < rec_.checks.size()) CheckLine();
    in_last_call_ = false;
    // On to where the recorded run was in this call when it ended.
    if (rec_.endInsideCall && !options_.paced) {
      if (rec_.endInsideCall_ns > kMaxCall_ns)
        Impossible("the run ends " + std::to_string(rec_.endInsideCall_ns) + " ns into a call");
      Advance(clock_ + rec_.endInsideCall_ns);
    }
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
                   file.c_str(), static_cast<size_t>(rec_.callCount),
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
    // Back in the folder the replay started in, for the bench's file names; the table stays
    // the scratch folder's copy (see ReplayScratchFolder), so the user's is never written.
    ReturnToStartFolder();
  }

  // The inner clock when the recorded clock is at `recorded_ns`, and the other way round.
  uint64_t InnerAt(uint64_t recorded_ns) const {
    const int64_t inner = static_cast<int64_t>(recorded_ns) + offset_ns_;
    return inner > 0 ? static_cast<uint64_t>(inner) : 0;
  }
  uint64_t RecordedAt(uint64_t inner_ns) const {
    const int64_t recorded = static_cast<int64_t>(inner_ns) - offset_ns_;
    return recorded > 0 ? static_cast<uint64_t>(recorded) : 0;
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
    g_scratch_folder = scratch_dir_.string();
    for (const RecordedFile& f : rec_.files) {
      if (!f.bytes) continue;
      const std::string cause = WriteFileAtomically((scratch_dir_ / f.name).string(), *f.bytes);
      if (!cause.empty()) {
        std::fprintf(stderr, "vorkat: --replay: cannot write %s: %s\n", f.name.c_str(),
                     cause.c_str());
        RemoveScratchFolder();
        std::exit(1);
      }
    }
    std::filesystem::current_path(scratch_dir_, ec);
    if (ec) {
      std::fprintf(stderr, "vorkat: --replay: cannot enter the scratch folder\n");
      RemoveScratchFolder();
      std::exit(1);
    }
  }

  void ReturnToStartFolder() {
    std::error_code ec;
    if (!original_dir_.empty()) std::filesystem::current_path(original_dir_, ec);
  }

  void RemoveScratchFolder() {
    if (scratch_dir_.empty()) return;
    ReturnToStartFolder();
    std::error_code ec;
    std::filesystem::remove_all(scratch_dir_, ec);
    scratch_dir_.clear();
    g_scratch_folder.clear();
  }

  std::unique_ptr<Backend> inner_;
  Recording rec_;
  ReplayOptions options_;
  AudioTap tap_;
  uint64_t clock_ = 0;
  int64_t offset_ns_ = 0;  // inner clock minus recorded clock, for pacing
  size_t next_call_ = 0;   // calls replayed so far
  size_t run_ = 0;         // the entry of rec_.calls that holds the next call
  int within_ = 0;         // calls of that entry already replayed
  size_t line_ = 0;
  size_t next_read_ = 0;  // the next of rec_.reads
  uint32_t requests_ = kRequestHashStart;
  bool injecting_ = false;
  bool escape_ = false;
  bool pacing_ = false;
  bool stopped_ = false;  // ended by the user or at the end of a paced replay
  bool failed_ = false;
  bool cut_short_ = false;
  bool shut_down_ = false;
  bool live_ = false;
  bool in_last_call_ = false;  // the keys of the call the recorded run ended in are arriving
  uint64_t live_inner_start_ns_ = 0;
  std::filesystem::path original_dir_;
  std::filesystem::path scratch_dir_;
};

}  // namespace

std::optional<Recording> LoadRecording(const std::string& path, std::string* reason) {
  auto fail = [reason](const std::string& why) -> std::optional<Recording> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail("cannot be read");
  std::string bytes;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.append(buffer, n);
    if (bytes.size() > kMaxRecordingBytes) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return fail("cannot be read");
  // A FILE.part is what a killed run was writing: it replays up to its last whole line.
  const bool part = path.size() >= 5 && path.compare(path.size() - 5, 5, ".part") == 0;
  return ReadRecording(std::move(bytes), reason, part);
}

std::optional<Recording> ReadRecording(std::string bytes, std::string* reason, bool part) {
  auto fail = [reason](const std::string& why) -> std::optional<Recording> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  std::optional<Recording> recording = ParseRecording(bytes, reason, part);
  bytes = std::string();
  if (!recording) return recording;
  // A run starts on its first day: the time of day and the clock at start lie within it.
  constexpr uint64_t kDay_ns = 86'400'000'000'000;
  if (recording->clock0_ns >= kDay_ns)
    return fail("line 2: a start clock of " + std::to_string(recording->clock0_ns) +
                " ns cannot come from a real run");
  if (!(recording->startTime_s >= 0 && recording->startTime_s < 86400))
    return fail("line 2: a start time outside the day cannot come from a real run");
  recording->calls.shrink_to_fit();
  recording->keys.shrink_to_fit();
  recording->checks.shrink_to_fit();
  return recording;
}

const std::string& ReplayScratchFolder() {
  return g_scratch_folder;
}

std::unique_ptr<Backend> MakeReplayer(std::unique_ptr<Backend> inner, Recording recording,
                                      const ReplayOptions& options) {
  return std::make_unique<Replayer>(std::move(inner), std::move(recording), options);
}

}  // namespace platform
