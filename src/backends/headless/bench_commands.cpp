// Parses and executes the bench's commands: keys, text, time, state, shots and read-backs.
#include "backends/headless/bench_commands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/audio_recording.h"
#include "backends/headless/png_io.h"
#include "base/cp437.h"
#include "base/json.h"
#include "machine/gamepad.h"
#include "machine/introspection.h"
#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/window_events.h"
#include "present/render_rgb.h"

namespace platform::bench {

namespace {

// An entry becomes the bytes that go into the key queue: a plain key is the single byte `code`, an
// extended key a zero byte followed by `code`. So enter is {13} and up is {0, 72}. KeyFromName
// casts `code` to char, so it has to fit in one byte.
struct NamedKey {
  std::string_view name;  // lower case
  bool extended;
  int code;  // character or scan code
};

// Names must be in lower case, since KeyFromName lowers what was typed before comparing. The array
// size has to match the list: a size that is too large leaves entries with an empty name, which an
// empty key name would match. The kp digits give the same bytes as the plain digits, so kp5 and 5
// are one key to `press` and `release`.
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

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits on runs of blanks.
std::vector<std::string_view> Words(std::string_view s) {
  // The words are views into `s`, not copies; Parse depends on this to find where the first word
  // ends.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // With trailing blanks the last round finds no word (start == i == size), so no empty word is
    // ever stored.
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True only when the whole of `s` is one number in range: "12x", "+5" and an empty word all fail.
// After a failure `value` may still have changed ("12x" stores 12), so callers must not use it
// then.
template <typename T>
bool ParseNumber(std::string_view s, T& value) {
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

std::string Ok() {
  return JsonLine(Json{{"ok", true}});
}

// Input quoted in an answer, cut short.
std::string Echo(std::string_view text) {
  return EchoPrefix(text, 64);
}

Outcome Reply(std::string reply) {
  Outcome outcome;
  outcome.reply = std::move(reply);
  return outcome;
}

Outcome Run(const std::vector<std::string_view>& args) {
  double seconds = 0;
  // from_chars also accepts "inf" and "nan", and NaN would slip through both range comparisons;
  // isfinite stops it.
  if (args.size() != 1 || !ParseNumber(args[0], seconds) || !std::isfinite(seconds) ||
      seconds < 0 || seconds > kMaxRunSeconds)
    return Reply(ErrorJson("run: expected a number of seconds from 0 to 3600"));
  Outcome outcome;
  // Rounded to whole nanoseconds: `run 1.5` gives 1500000000, and the longest run, 3.6e12, fits
  // easily. The reply stays empty because the backend answers with the time once the run has
  // ended. `run 0` still sets run_ns, to zero.
  outcome.run_ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
  return outcome;
}

// `pad down BUTTON`, `pad up BUTTON` and `pad stick X Y`: the first gamepad.
Outcome Pad(const std::vector<std::string_view>& args) {
  if (args.size() == 2 && (args[0] == "down" || args[0] == "up")) {
    const auto button = PadButtonFromName(args[1]);
    if (!button) return Reply(ErrorJson("pad: unknown button " + Echo(args[1])));
    // Letting go needs no room in the key queue, so it is handled before the check for a full one.
    if (args[0] == "up") {
      PadButtonUp(0, *button);
      return Reply(Ok());
    }
    if (QueuedKeys() >= kKeyQueueCapacity)
      return Reply(
          ErrorJson("pad: the key queue is full (15 keys); " + Echo(args[1]) + " was dropped"));
    PadButtonDown(0, *button);
    return Reply(Ok());
  }
  double x = 0;
  double y = 0;
  // Both ends of the range are allowed; NaN and infinity fail the fabs comparisons and end in the
  // error below.
  if (args.size() == 3 && args[0] == "stick" && ParseNumber(args[1], x) &&
      ParseNumber(args[2], y) && std::fabs(x) <= 1 && std::fabs(y) <= 1) {
    PadStick(0, x, y);
    return Reply(Ok());
  }
  return Reply(ErrorJson("pad: expected down BUTTON, up BUTTON or stick X Y (each -1..1)"));
}

Outcome Shot(std::string_view path) {
  if (path.empty()) return Reply(ErrorJson("shot: expected a file name"));
  const Screen& screen = GetScreen();
  if (screen.mode == Mode::None) return Reply(ErrorJson("shot: no screen mode is set"));
  const RgbImage image = RenderRgb(screen);
  // The path is the trimmed rest of the line, so it may contain blanks. The success answer gives
  // it in full; only error messages shorten it.
  const std::string file(path);
  std::string cause;
  if (!WritePng(file, image, &cause))
    return Reply(ErrorJson("shot: cannot write " + Echo(path) + ": " + cause));
  return Reply(JsonLine(Json{{"shot", file}, {"width", image.width}, {"height", image.height}}));
}

Outcome Audio(std::string_view path, const AudioRecording* audio) {
  if (path.empty()) return Reply(ErrorJson("audio: expected a file name"));
  const std::string file(path);
  std::string cause;
  // Without a recording the free WriteWav gets no samples, so the command still leaves a valid WAV
  // file, with 0.0 seconds in the answer.
  const bool ok =
      audio ? audio->WriteWav(file, &cause) : WriteWav(file, {}, AudioRecording::kRate_hz, &cause);
  if (!ok) return Reply(ErrorJson("audio: cannot write " + Echo(path) + ": " + cause));
  return Reply(JsonLine(Json{{"audio", file}, {"seconds", audio ? audio->Seconds() : 0.0}}));
}

}  // namespace

std::optional<std::string> KeyFromName(std::string_view name) {
  // One ASCII character stands for itself; beyond ASCII a key name is UTF-8.
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 0x80) return std::string(name);
  // Only names of several characters ignore case: "Enter" and "ENTER" are the same key, while "A"
  // and "a" were already returned above as two different ones.
  const std::string lower = Lower(name);
  for (const NamedKey& key : kNamedKeys) {
    if (key.name != lower) continue;
    // The braces build a string of exactly two characters; made from a C string it would end at
    // the zero byte.
    if (key.extended) return std::string{'\0', static_cast<char>(key.code)};
    return std::string(1, static_cast<char>(key.code));
  }
  // One character beyond ASCII, typed as UTF-8 ("é", "░").
  if (auto code = Utf8ToCp437(name); code && code->size() == 1) return code;
  return std::nullopt;
}

namespace {

// A command line taken apart: the command word in lower case, the words after it, and the text
// after the command word and one blank (for text and file names).
struct Parsed {
  std::string command;
  std::vector<std::string_view> args;
  // True as soon as a blank follows the command word, even with nothing after it. This separates
  // `text`, which reads the screen, from `text` and a blank, which types an empty text.
  bool has_rest = false;
  std::string_view rest;
  std::string_view word;  // the command word as typed
};

// Nullopt stands for a blank line or a comment, which the callers turn into an empty Outcome. All
// views in the result point into the caller's line, which must outlive it.
std::optional<Parsed> Parse(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const auto words = Words(line);
  if (words.empty() || words[0][0] == '#') return std::nullopt;
  Parsed p;
  p.word = words[0];
  p.command = Lower(words[0]);
  p.args.assign(words.begin() + 1, words.end());
  // An offset into the line, leading blanks included. For "  text  hi" the word starts at 2 and
  // ends at 6, so `rest` starts at 7 and is " hi": one blank separates, further ones belong to the
  // text.
  const size_t word_end = static_cast<size_t>(words[0].data() - line.data()) + words[0].size();
  p.has_rest = word_end < line.size();
  if (p.has_rest) p.rest = line.substr(word_end + 1);
  return p;
}

// The commands that only read the program's output.
std::optional<Outcome> ReadBack(const Parsed& p, const AudioRecording* audio) {
  if (p.command == "text" && !p.has_rest) return Reply(TextJson(GetScreen()));
  if (p.command == "state") {
    if (!p.args.empty()) return Reply(ErrorJson("state: takes no arguments"));
    return Reply(StateJson());
  }
  if (p.command == "shot") return Shot(Trim(p.rest));
  if (p.command == "audio") return Audio(Trim(p.rest), audio);
  if (p.command == "pixel") {
    int x = 0;
    int y = 0;
    if (p.args.size() != 2 || !ParseNumber(p.args[0], x) || !ParseNumber(p.args[1], y))
      return Reply(ErrorJson("pixel: expected two integer coordinates"));
    return Reply(PixelJson(GetScreen(), x, y));
  }
  if (p.command == "palette") {
    if (!p.args.empty()) return Reply(ErrorJson("palette: takes no arguments"));
    return Reply(PaletteJson(GetScreen()));
  }
  // Not a read-back command: the caller goes on to its own commands.
  return std::nullopt;
}

Outcome Quit() {
  Outcome outcome;
  outcome.quit = true;
  return outcome;
}

}  // namespace

// It never sets run_ns, so virtual time stands still after the exit. `text` with an argument is
// typing, not a read-back, and gets the error too.
Outcome HandleCommandAfterExit(std::string_view line, const AudioRecording* audio) {
  const auto parsed = Parse(line);
  if (!parsed) return {};
  if (auto outcome = ReadBack(*parsed, audio)) return *outcome;
  if (parsed->command == "quit") return Quit();
  return Reply(ErrorJson("the program has ended: " + Echo(parsed->word) + " does nothing now"));
}

Outcome HandleCommand(std::string_view line, const AudioRecording* audio) {
  const auto parsed = Parse(line);
  if (!parsed) return {};
  const Parsed& p = *parsed;
  if (auto outcome = ReadBack(p, audio)) return *outcome;

  if (p.command == "key") {
    if (p.args.size() != 1) return Reply(ErrorJson("key: expected one key name"));
    const auto key = KeyFromName(p.args[0]);
    if (!key) return Reply(ErrorJson("key: unknown key " + Echo(p.args[0])));
    // A full type-ahead queue drops the key, as the keyboard does; the script hears of it.
    if (QueuedKeys() >= kKeyQueueCapacity)
      return Reply(
          ErrorJson("key: the key queue is full (15 keys); " + Echo(p.args[0]) + " was dropped"));
    // A single stroke: unlike `press`, it holds nothing down.
    PushKey(*key);
    return Reply(Ok());
  }
  if (p.command == "press" || p.command == "release") {
    if (p.args.size() != 1)
      return Reply(ErrorJson(std::string(p.command) + ": expected one key name"));
    const auto key = KeyFromName(p.args[0]);
    if (!key) return Reply(ErrorJson(std::string(p.command) + ": unknown key " + Echo(p.args[0])));
    // The key's own code names the physical key: one of each can be held.
    const int id = static_cast<int>(std::hash<std::string>{}(*key) & 0x7fffffff);
    if (p.command == "release") {
      ReleaseKey(id);
      return Reply(Ok());
    }
    if (QueuedKeys() >= kKeyQueueCapacity)
      return Reply(
          ErrorJson("press: the key queue is full (15 keys); " + Echo(p.args[0]) + " was dropped"));
    // The first stroke is queued here, after the check for room, so a press that was refused
    // leaves no key held.
    PushKey(*key);
    HoldKey(id, *key);
    return Reply(Ok());
  }
  if (p.command == "pad") return Pad(p.args);
  if (p.command == "focus") {
    if (p.args.size() != 1 || (p.args[0] != "on" && p.args[0] != "off"))
      return Reply(ErrorJson("focus: expected on or off"));
    if (p.args[0] == "off") {
      // Held keys are let go before the loss of focus is reported. `focus on` does not press them
      // again.
      ReleaseAllKeys();
      FocusLost();
    } else {
      FocusGained();
    }
    return Reply(Ok());
  }
  if (p.command == "close") {
    if (!p.args.empty()) return Reply(ErrorJson("close: takes no arguments"));
    RequestClose();  // with no game listening this ends the program, which answers the exit
    return Reply(Ok());
  }
  if (p.command == "text") {
    // The whole text is converted before the first key is typed, so one bad character means that
    // nothing is typed.
    const auto codes = Utf8ToCp437(p.rest);
    if (!codes) return Reply(ErrorJson("text: a character has no code page 437 code"));
    // Typed: what does not fit in the queue waits and follows as the program takes keys.
    for (char c : *codes) TypeKey(std::string_view(&c, 1));
    return Reply(Ok());
  }
  if (p.command == "run") return Run(p.args);
  if (p.command == "seed") {
    // Being unsigned, it makes ParseNumber refuse a minus sign; the limit then keeps the state
    // within 24 bits.
    uint32_t state = 0;
    if (p.args.size() != 1 || !ParseNumber(p.args[0], state) || state > 0xffffff)
      return Reply(ErrorJson("seed: expected an integer 0..16777215"));
    SetRandomState(state);
    return Reply(Ok());
  }
  // Words after `quit` are ignored.
  if (p.command == "quit") return Quit();
  return Reply(ErrorJson("unknown command " + Echo(p.word)));
}

}  // namespace platform::bench
