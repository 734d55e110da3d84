// The recording file: what a run took from outside (time of day, clock, keys, files), as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kRecordingVersion = 1;
constexpr std::string_view kRecordingMagic = "VORKAT-RECORDING";
// A file of the current directory is kept at most this long; a longer one is cut.
constexpr size_t kMaxRecordedFileBytes = 1 << 20;
// A reader refuses larger files and longer lines.
constexpr size_t kMaxRecordingBytes = size_t{512} << 20;
constexpr size_t kMaxRecordingLineBytes = size_t{16} << 20;
// An event line holds the outcomes of at most this many calls.
constexpr int kCallsPerLine = 64;

// The outcome of one call the program made to its backend (a wait, opening the sound, the
// shell): the keys that arrived, a random state the bench set, the call's result and the clock
// it left.
struct RecordedCall {
  uint32_t firstKey = 0;  // index into Recording::keys
  uint32_t keyCount = 0;
  std::optional<uint32_t> random;  // the random state was set to this during the call
  char resultKind = 0;             // 'a' OpenAudio, 'h' RunInteractiveShell, 0 none
  bool result = false;
  // The clock after the call: the expected value (a wait's deadline, else unchanged) or the
  // clock before plus clockDelta_ns.
  bool explicitClock = false;
  // Identical plain calls in a row (a "dN" token) are kept as one, so that a long idle run
  // takes little memory.
  uint8_t count = 1;
  uint64_t clockDelta_ns = 0;
  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

// What the program asked of its backend on one event line and the random state at its end;
// a replay that asks otherwise has gone a different way.
struct RecordingCheck {
  uint64_t callEnd = 0;  // calls before the end of the line
  uint32_t requests = 0;
  uint32_t random = 0;
  friend bool operator==(const RecordingCheck&, const RecordingCheck&) = default;
};

struct RecordedFile {
  std::string name;                  // a plain file name in the current directory
  std::optional<std::string> bytes;  // nullopt: there was no such file
  friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

// A recorded file as the program found it when it read it after `calls` calls, where it had
// changed since the program last saw it (another program wrote it meanwhile).
struct RecordedRead {
  uint64_t calls = 0;
  RecordedFile file;
  friend bool operator==(const RecordedRead&, const RecordedRead&) = default;
};

enum class RecordingEnd : uint8_t { CutShort, Exit, Crash };

struct Recording {
  double startTime_s = 0;  // time of day at start, seconds since midnight
  uint64_t clock0_ns = 0;  // the clock when the program started
  std::string origin;      // the backend it ran on: "bench", "window", ...
  std::string program;     // the version of the program that made it
  std::vector<RecordedFile> files;
  std::vector<RecordedCall> calls;  // complete calls, runs of plain ones as one
  uint64_t callCount = 0;           // complete calls, each run's counted
  std::vector<std::string> keys;
  std::vector<RecordingCheck> checks;
  std::vector<RecordedRead> reads;  // in the order the program read them
  // The end: CutShort when the file stops without its end line (the program was killed).
  RecordingEnd end = RecordingEnd::CutShort;
  int exitStatus = 0;
  // The program ended during one more call, whose keys and random state follow the calls,
  // this long after the call began.
  bool endInsideCall = false;
  uint64_t endInsideCall_ns = 0;
  std::optional<RecordedCall> lastCall;
  // The CRC-32 of each recorded file at the end (nullopt: absent).
  std::vector<std::pair<std::string, std::optional<uint32_t>>> finalFiles;
  // A recording of one game rather than of a whole run: the words of its `game` header line
  // (what the game started from) and of its `result` line (how it ended), each a number, `-`
  // or `:HEX`; the program writes and reads their meaning. Both empty for a whole run.
  std::vector<std::string> game;
  std::vector<std::string> result;
  friend bool operator==(const Recording&, const Recording&) = default;
};

// Reads a whole recording. On failure gives nullopt and a one-line reason. With `cut_ok` (a
// FILE.part a killed run left) a last line cut inside is dropped instead.
std::optional<Recording> ParseRecording(std::string_view bytes, std::string* reason,
                                        bool cut_ok = false);

// The file of a recording (the inverse of ParseRecording for every file it accepts).
std::string FormatRecording(const Recording& recording);

// ---- Writing piece by piece ----

// Folds one request into a line's request hash (FNV-1a over the values' bytes).
uint32_t HashRequest(uint32_t hash, char kind, uint64_t value, bool flag);
constexpr uint32_t kRequestHashStart = 2166136261u;

// Builds the lines of a recording as a run goes; every line ends with a running checksum of
// everything before it, so that a damaged or reordered line is found.
class RecordingEncoder {
 public:
  // The first line and the header lines.
  std::string Header(const Recording& header);

  // One call's outcome tokens, then EndCall.
  void AddKey(std::string_view key);
  void AddRandom(uint32_t state);
  void AddResult(char kind, bool result);
  // Ends the call: its clock (explicit or the expected one) and what the program asked for
  // (folded into the line's request hash).
  void EndCall(bool explicit_clock, uint64_t delta_ns, char kind, uint64_t value, bool flag);
  // The complete calls so far.
  uint64_t Calls() const { return calls_; }
  int CallsOnLine() const { return line_calls_; }
  bool LineEmpty() const { return line_.empty() && pending_d_ == 0; }

  // Closes the event line with the random state at its end; "" when it holds nothing.
  // `requests` replaces the line's request hash (when a parsed recording is written again).
  std::string TakeLine(uint32_t random_state, std::optional<uint32_t> requests = std::nullopt);
  // A `read` line: the program found `file` so after `calls` calls (Calls(), as it reads).
  // Written at once, it stands before the event line being built.
  std::string ReadLine(uint64_t calls, const RecordedFile& file);
  // The call being recorded has tokens of its own already.
  bool CallOpen() const { return call_open_; }
  // The `result` line of a game's recording (call TakeLine first, EndLine next).
  std::string ResultLine(const std::vector<std::string>& words);
  // The end line (call TakeLine first).
  // `inside`: the program ended during a call, `inside_ns` after it began.
  std::string EndLine(RecordingEnd how, int status, bool inside, uint64_t inside_ns,
                      const std::vector<std::pair<std::string, std::optional<uint32_t>>>& files);

 private:
  std::string Finish(std::string content);
  void FlushDeadlines();

  uint32_t crc_ = 0;
  std::string line_;
  int pending_d_ = 0;
  bool call_open_ = false;  // the current call has tokens of its own
  int line_calls_ = 0;
  uint32_t requests_ = kRequestHashStart;
  uint64_t calls_ = 0;
};

// The words a `game` or `result` line may hold: a decimal number (with `-` when negative, no
// leading zeros), `-` alone, or `:` and lower-case hex digits in pairs; at most this many.
constexpr size_t kMaxGameWords = 32;
bool IsGameWord(std::string_view word);

}  // namespace platform
