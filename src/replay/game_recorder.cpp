// The game recorder: the recorder's rules for the clock and the keys, one recording per game.
#include "replay/game_recorder.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "machine/keys.h"
#include "machine/random.h"
#include "machine/window_events.h"
#include "replay/audio_tap.h"
#include "replay/recording.h"

namespace platform {

namespace {

// As in the recorder: a long wait is cut into slices for the sound device, and a wait that
// ends this little after its deadline counts as ending at it.
constexpr uint64_t kSlice_ns = 10'000'000;
constexpr uint64_t kSnap_ns = 3'000'000;

class GameRecorder;
GameRecorder* g_game_recorder = nullptr;

class GameRecorder final : public Backend {
 public:
  GameRecorder(std::unique_ptr<Backend> inner, GameRecorderOptions options)
      : inner_(std::move(inner)),
        options_(std::move(options)),
        tap_([this] { return AudioTap::SamplesAt(PullLimitNs()); }) {
    start_s_ = inner_->StartSecondsSinceMidnight();
    clock_ = inner_->NowNs();
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    g_game_recorder = this;
    SetKeyFilter(&GameRecorder::NoteKey);
  }

  ~GameRecorder() override {
    if (g_game_recorder == this) g_game_recorder = nullptr;
  }
  GameRecorder(const GameRecorder&) = delete;
  GameRecorder& operator=(const GameRecorder&) = delete;

  uint64_t NowNs() override { return in_call_ ? std::max(clock_, inner_->NowNs()) : clock_; }
  double StartSecondsSinceMidnight() override { return start_s_; }

  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    call_random_ = RandomState();
    in_call_ = true;
    wait_deadline_ns_ = deadline_ns;
    for (;;) {
      uint64_t real = inner_->NowNs();
      const uint64_t slice_end = real >= deadline_ns || !tap_.HasDevice()
                                     ? deadline_ns
                                     : std::min(deadline_ns, real + kSlice_ns);
      inner_->Wait(slice_end, wake_on_key);
      real = inner_->NowNs();
      tap_.RenderTo(AudioTap::SamplesAt(std::min(real, deadline_ns)));
      if ((wake_on_key && (QueuedKeys() > 0 || ClosePending())) || real >= deadline_ns) break;
    }
    in_call_ = false;
    wait_deadline_ns_.reset();
    if (recording_ && RandomState() != call_random_) encoder_.AddRandom(RandomState());
    FinishCall('w', deadline_ns, wake_on_key, std::max(clock_, deadline_ns));
  }

  bool OpenAudio(AudioSource* source) override {
    tap_.SetSource(source);
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    call_random_ = RandomState();
    in_call_ = true;
    audio_ok_ = inner_->OpenAudio(&tap_);
    in_call_ = false;
    if (recording_) encoder_.AddResult('a', audio_ok_);
    FinishCall('a', 0, false, clock_);
    return audio_ok_;
  }

  bool RunInteractiveShell() override {
    call_random_ = RandomState();
    in_call_ = true;
    const bool ran = inner_->RunInteractiveShell();
    in_call_ = false;
    if (recording_) encoder_.AddResult('h', ran);
    FinishCall('h', 0, false, clock_);
    return ran;
  }

  void BeginFileUpdate(const char* path) override { inner_->BeginFileUpdate(path); }
  void EndFileUpdate(const char* path) override { inner_->EndFileUpdate(path); }

  void Shutdown(int status) override {
    if (shut_down_) return;
    shut_down_ = true;
    recording_ = false;  // a game cut off by the end of the program is not sent
    SetKeyFilter(nullptr);
    if (options_.beforeShutdown) options_.beforeShutdown();
    inner_->Shutdown(status);
  }

  // A recording of one game replays in a fresh program, which opens the sound first: the
  // recording starts with that call, holding the keys that wait in the queue now.
  void Begin(std::vector<std::string> game) {
    encoder_ = RecordingEncoder();
    Recording header;
    header.startTime_s = start_s_;
    header.clock0_ns = clock_;
    header.origin = options_.origin;
    header.program = options_.program;
    for (const RecordOptions::File& file : options_.files)
      header.files.push_back({file.name, ReadRecordedFile(file.path)});
    header.game = std::move(game);
    text_ = encoder_.Header(header);
    recording_ = true;
    too_large_ = false;
    for (const std::string& key : QueuedKeyTexts()) encoder_.AddKey(key);
    encoder_.AddResult('a', audio_ok_);
    encoder_.EndCall(false, 0, 'a', 0, false);
  }

  std::optional<std::string> End(const std::vector<std::string>& result, std::string* why) {
    if (!recording_) {
      if (why) *why = "no game was being recorded";
      return std::nullopt;
    }
    recording_ = false;
    Append(encoder_.TakeLine(RandomState()));
    Append(encoder_.ResultLine(result));
    Append(encoder_.EndLine(RecordingEnd::Exit, 0, false, 0, FinalChecksums()));
    if (too_large_) {
      if (why)
        *why =
            "the game's recording is larger than " + std::to_string(options_.maxBytes) + " bytes";
      text_.clear();
      return std::nullopt;
    }
    return std::move(text_);
  }

 private:
  // As in the recorder: a backend that renders the sound on the program's thread (a silent or
  // muted window) never pulls it past the clock this call is sure to be recorded with, or a
  // music event falling after it would reach the program a pass earlier than in the replay.
  uint64_t PullLimitNs() {
    if (!wait_deadline_ns_) return clock_;
    return std::max(clock_, std::min(inner_->NowNs(), *wait_deadline_ns_));
  }

  static bool NoteKey(std::string_view key) {
    if (g_game_recorder && g_game_recorder->recording_) g_game_recorder->encoder_.AddKey(key);
    return true;
  }

  void FinishCall(char kind, uint64_t value, bool flag, uint64_t expected) {
    const uint64_t real = inner_->NowNs();
    const bool on_time = real >= expected && real - expected <= kSnap_ns;
    const uint64_t next = on_time ? expected : std::max(real, clock_);
    if (recording_) encoder_.EndCall(!on_time, next - clock_, kind, value, flag);
    clock_ = next;
    tap_.RenderTo(AudioTap::SamplesAt(clock_));
    if (recording_ && encoder_.CallsOnLine() >= kCallsPerLine)
      Append(encoder_.TakeLine(RandomState()));
  }

  void Append(const std::string& text) {
    if (too_large_) return;
    text_ += text;
    if (options_.maxBytes && text_.size() > options_.maxBytes) {
      too_large_ = true;
      text_.clear();
      text_.shrink_to_fit();
    }
  }

  std::vector<std::pair<std::string, std::optional<uint32_t>>> FinalChecksums() const {
    std::vector<std::string> paths;
    for (const RecordOptions::File& file : options_.files) paths.push_back(file.path);
    auto sums = FileChecksums(paths);
    for (size_t i = 0; i < sums.size(); ++i) sums[i].first = options_.files[i].name;
    return sums;
  }

  std::unique_ptr<Backend> inner_;
  GameRecorderOptions options_;
  AudioTap tap_;
  RecordingEncoder encoder_;
  std::string text_;
  double start_s_ = 0;
  uint64_t clock_ = 0;
  bool in_call_ = false;
  bool recording_ = false;
  bool too_large_ = false;
  bool audio_ok_ = false;
  bool shut_down_ = false;
  uint32_t call_random_ = 0;
  std::optional<uint64_t> wait_deadline_ns_;  // the deadline of the wait in progress
};

}  // namespace

std::unique_ptr<Backend> MakeGameRecorder(std::unique_ptr<Backend> inner,
                                          GameRecorderOptions options) {
  return std::make_unique<GameRecorder>(std::move(inner), std::move(options));
}

void BeginGameRecording(std::vector<std::string> game) {
  if (g_game_recorder) g_game_recorder->Begin(std::move(game));
}

std::optional<std::string> EndGameRecording(std::vector<std::string> result, std::string* why) {
  if (!g_game_recorder) {
    if (why) *why = "no game was being recorded";
    return std::nullopt;
  }
  return g_game_recorder->End(result, why);
}

}  // namespace platform
