// The game recorder: the recorders' shared core (call_recorder.h), one recording per game.
#include "replay/game_recorder.h"

#include <cstdio>
#include <optional>

#include "machine/keys.h"
#include "machine/random.h"
#include "replay/call_recorder.h"
#include "replay/recording.h"

namespace platform {

namespace {

class GameRecorder;
// The free functions below reach the recorder through this pointer: the latest one constructed, or
// null when that one is gone.
GameRecorder* g_game_recorder = nullptr;

class GameRecorder final : public CallRecorder {
 public:
  GameRecorder(std::unique_ptr<Backend> inner, GameRecorderOptions options)
      : CallRecorder(std::move(inner), "--share"), options_(std::move(options)) {
    g_game_recorder = this;
    // The key filter stays installed between games too; NoteKey drops what it hears while no
    // encoder is set.
    NoteKeys(true);
  }

  ~GameRecorder() override {
    if (g_game_recorder == this) g_game_recorder = nullptr;
  }
  GameRecorder(const GameRecorder&) = delete;
  GameRecorder& operator=(const GameRecorder&) = delete;

  void Shutdown(int status) override {
    if (shut_down_) return;
    shut_down_ = true;
    // Clearing this before beforeShutdown runs makes an End called from there return nullopt.
    recording_ = false;  // a game cut off by the end of the program is not sent
    SetEncoder(nullptr);
    NoteKeys(false);
    if (options_.beforeShutdown) options_.beforeShutdown();
    Inner().Shutdown(status);
  }

  // A recording of one game replays in a fresh program, which opens the sound first: the
  // recording starts with that call, holding the keys that wait in the queue now.
  void Begin(std::vector<std::string> game) {
    // A fresh encoder discards whatever an unfinished earlier game had left in the old one.
    encoder_ = RecordingEncoder();
    Recording header;
    header.startTime_s = StartSecondsSinceMidnight();
    header.clock0_ns = Clock();
    header.origin = options_.origin;
    header.program = options_.program;
    for (const RecordOptions::File& file : options_.files)
      header.files.push_back({file.name, ReadRecordedFile(file.path)});
    header.game = std::move(game);
    text_ = encoder_.Header(header);
    // Tracking starts from the very bytes the header holds, so a later read is noted only if it
    // differs from them.
    TrackFiles(options_.files, header.files);
    too_large_ = false;
    // These keys arrived before the encoder was set, so the key filter could not note them for
    // this game.
    for (const std::string& key : QueuedKeyTexts()) encoder_.AddKey(key);
    encoder_.AddResult('a', AudioOpened());
    // The made-up call is on time with a clock step of 0, so the first real call still counts from
    // clock0_ns.
    encoder_.EndCall(false, 0, 'a', 0, false);
    recording_ = true;
    SetEncoder(&encoder_);
  }

  std::optional<std::string> End(const std::vector<std::string>& result, std::string* why) {
    if (!recording_) {
      if (why) *why = "no game was being recorded";
      return std::nullopt;
    }
    recording_ = false;
    SetEncoder(nullptr);
    // Calls short of a full line are still in the encoder; they must come out before the result
    // and end lines.
    Append(encoder_.TakeLine(RandomState()));
    Append(encoder_.ResultLine(result));
    Append(encoder_.EndLine(RecordingEnd::Exit, 0, false, 0, SeenChecksums()));
    // Tested only after the last appends, since the closing lines can themselves pass the limit.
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
  void LineDone(const std::string& line) override { Append(line); }

  void Append(const std::string& text) {
    if (too_large_) return;
    text_ += text;
    // A maxBytes of 0 means no limit. With 1000, a text of 1000 bytes is kept and one of 1001 is
    // dropped; too_large_ then turns away further lines until the next Begin.
    if (options_.maxBytes && text_.size() > options_.maxBytes) {
      too_large_ = true;
      text_.clear();
      text_.shrink_to_fit();
    }
  }

  GameRecorderOptions options_;
  RecordingEncoder encoder_;
  std::string text_;
  bool recording_ = false;
  bool too_large_ = false;
  bool shut_down_ = false;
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
