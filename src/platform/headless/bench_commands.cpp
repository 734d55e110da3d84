// Parses and executes the bench's commands: keys, text, time, state, shots and read-backs.
#include "platform/headless/bench_commands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/bench_state.h"
#include "platform/cp437.h"
#include "platform/headless/audio_recording.h"
#include "platform/headless/png_io.h"
#include "platform/input.h"
#include "platform/render_rgb.h"

namespace platform::bench {

namespace {

// `extended` decides how `code` is read: PushKeyName sends it through PushExtended when set and
// through PushChar otherwise. The same number can therefore mean two keys: 72 is the up arrow when
// extended, but the letter H as a character.
struct NamedKey {
  std::string_view name;  // lower case
  bool extended;
  int code;  // character or scan code
};

// Names must be lower case, because PushKeyName lowers the typed name before comparing. The array
// size is written out: raise it with each added entry, since a size that is too large leaves
// nameless entries at the end.
constexpr std::array<NamedKey, 39> kNamedKeys = {{
    {"enter", false, 13}, {"esc", false, 27},    {"space", false, 32},  {"backspace", false, 8},
    {"tab", false, 9},    {"up", true, 72},      {"down", true, 80},    {"left", true, 75},
    {"right", true, 77},  {"home", true, 71},    {"end", true, 79},     {"pgup", true, 73},
    {"pgdn", true, 81},   {"ins", true, 82},     {"del", true, 83},     {"f1", true, 59},
    {"f2", true, 60},     {"f3", true, 61},      {"f4", true, 62},      {"f5", true, 63},
    {"f6", true, 64},     {"f7", true, 65},      {"f8", true, 66},      {"f9", true, 67},
    {"f10", true, 68},    {"f11", true, 133},    {"f12", true, 134},    {"kp0", false, '0'},
    {"kp1", false, '1'},  {"kp2", false, '2'},   {"kp3", false, '3'},   {"kp4", false, '4'},
    {"kp5", false, '5'},  {"kp6", false, '6'},   {"kp7", false, '7'},   {"kp8", false, '8'},
    {"kp9", false, '9'},  {"escape", false, 27}, {"return", false, 13},
}};

std::string Lower(std::string_view s) {
  std::string out(s);
  // Only ASCII capitals change, so the bytes of a UTF-8 character pass through as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits on runs of blanks.
std::vector<std::string_view> Words(std::string_view s) {
  // The views point into the caller's text, which must outlive them; HandleCommand also relies on
  // this to find where the first word ends.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // After trailing blanks `i` equals `start`, so no empty word is ever added.
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Succeeds only when the number uses up the whole text: "12x" stops at the x and fails, as do an
// empty text, a leading plus sign and a value too large for T. Use `value` only after true, since
// "12x" has already stored 12.
template <typename T>
bool ParseNumber(std::string_view s, T& value) {
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

std::string Ok() {
  return "{\"ok\":true}";
}

Outcome Reply(std::string reply) {
  Outcome outcome;
  outcome.reply = std::move(reply);
  return outcome;
}

// Moves no time itself; it hands the caller the nanoseconds to run, so "run 0.25" gives 250000000.
// The isfinite test is needed because NaN parses as a number and passes both range comparisons.
// The upper limit gives 1e18 ns, which still fits the signed 64-bit result of llround.
Outcome Run(const std::vector<std::string_view>& args) {
  double seconds = 0;
  if (args.size() != 1 || !ParseNumber(args[0], seconds) || !std::isfinite(seconds) ||
      seconds < 0 || seconds > 1e9)
    return Reply(ErrorJson("run: expected a number of seconds, 0 or more"));
  Outcome outcome;
  outcome.run_ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
  return outcome;
}

Outcome Shot(std::string_view path) {
  if (path.empty()) return Reply(ErrorJson("shot: expected a file name"));
  const Screen& screen = GetScreen();
  if (screen.mode == Mode::None) return Reply(ErrorJson("shot: no screen mode is set"));
  const RgbImage image = RenderRgb(screen);
  const std::string file(path);
  if (!WritePng(file, image)) return Reply(ErrorJson("shot: cannot write " + file));
  return Reply("{\"shot\":" + JsonText(path) + ",\"width\":" + std::to_string(image.width) +
               ",\"height\":" + std::to_string(image.height) + "}");
}

// With no recording (null `audio`) it still writes a WAV file, one without samples, and reports 0
// seconds.
Outcome Audio(std::string_view path, const AudioRecording* audio) {
  if (path.empty()) return Reply(ErrorJson("audio: expected a file name"));
  const std::string file(path);
  const bool ok = audio ? audio->WriteWav(file) : WriteWav(file, {}, AudioRecording::kRate_hz);
  if (!ok) return Reply(ErrorJson("audio: cannot write " + file));
  // to_chars writes no terminating zero, so the text is built from the range up to `end`.
  char seconds[40];
  const auto end =
      std::to_chars(seconds, seconds + sizeof seconds, audio ? audio->Seconds() : 0.0).ptr;
  return Reply("{\"audio\":" + JsonText(path) + ",\"seconds\":" + std::string(seconds, end) + "}");
}

}  // namespace

// A single byte is typed exactly as given, so "A" keeps its case; longer names match in either
// case. On false nothing has been typed.
bool PushKeyName(std::string_view name) {
  if (name.size() == 1) {
    PushChar(name[0]);
    return true;
  }
  const std::string lower = Lower(name);
  for (const NamedKey& key : kNamedKeys) {
    if (key.name != lower) continue;
    if (key.extended) {
      PushExtended(key.code);
    } else {
      PushChar(static_cast<char>(key.code));
    }
    return true;
  }
  // One character beyond ASCII, typed as UTF-8 ("é", "░").
  if (const auto code = Utf8ToCp437(name); code && code->size() == 1) {
    PushChar((*code)[0]);
    return true;
  }
  return false;
}

Outcome HandleCommand(std::string_view line, const AudioRecording* audio) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const auto words = Words(line);
  // Blank lines and # comments give a default Outcome with no reply text set here.
  if (words.empty() || words[0][0] == '#') return {};

  const std::string command = Lower(words[0]);
  const std::vector<std::string_view> args(words.begin() + 1, words.end());
  // The text after the command word and one blank (for text and file names).
  const size_t word_end = static_cast<size_t>(words[0].data() - line.data()) + words[0].size();
  const bool has_rest = word_end < line.size();
  // Drops exactly one blank after the command, so "text  hi" types " hi" with its second blank.
  const std::string_view rest = has_rest ? line.substr(word_end + 1) : std::string_view{};

  if (command == "key") {
    if (args.size() != 1) return Reply(ErrorJson("key: expected one key name"));
    if (!PushKeyName(args[0])) return Reply(ErrorJson("key: unknown key " + std::string(args[0])));
    return Reply(Ok());
  }
  if (command == "text") {
    // "text" alone reads the screen back, while "text" followed by one blank types nothing and
    // answers ok.
    if (!has_rest) return Reply(TextJson(GetScreen()));
    // The whole text is converted before the first key is pushed, so a bad character leaves
    // nothing half typed.
    const auto codes = Utf8ToCp437(rest);
    if (!codes) return Reply(ErrorJson("text: a character has no code page 437 code"));
    for (char c : *codes) PushChar(c);
    return Reply(Ok());
  }
  if (command == "run") return Run(args);
  if (command == "state") {
    if (!args.empty()) return Reply(ErrorJson("state: takes no arguments"));
    return Reply(StateJson());
  }
  // File names come from `rest`, not `args`, so blanks inside them survive.
  if (command == "shot") return Shot(Trim(rest));
  if (command == "audio") return Audio(Trim(rest), audio);
  if (command == "seed") {
    uint32_t state = 0;
    if (args.size() != 1 || !ParseNumber(args[0], state) || state > 0xffffff)
      return Reply(ErrorJson("seed: expected an integer 0..16777215"));
    SetRandomState(state);
    return Reply(Ok());
  }
  if (command == "pixel") {
    int x = 0;
    int y = 0;
    if (args.size() != 2 || !ParseNumber(args[0], x) || !ParseNumber(args[1], y))
      return Reply(ErrorJson("pixel: expected two integer coordinates"));
    return Reply(PixelJson(GetScreen(), x, y));
  }
  if (command == "palette") {
    if (!args.empty()) return Reply(ErrorJson("palette: takes no arguments"));
    return Reply(PaletteJson(GetScreen()));
  }
  if (command == "quit") {
    Outcome outcome;
    outcome.quit = true;
    return outcome;
  }
  return Reply(ErrorJson("unknown command " + std::string(words[0])));
}

}  // namespace platform::bench
