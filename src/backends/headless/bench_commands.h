// The bench's command language: one command per line in, one JSON object per line out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/display.h"

namespace platform::bench {

class AudioRecording;

// What the backend does with a command line.
struct Outcome {
  std::string reply;               // the answer line; empty when there is none (yet)
  std::optional<uint64_t> run_ns;  // `run`: let the program run this long, then answer TimeJson
  bool quit = false;               // `quit`: end the program with status 0
};

// The longest `run`: a longer session runs several.
constexpr double kMaxRunSeconds = 3600;

// Executes one command line (without its line end). Blank lines and lines starting with '#'
// do nothing and answer nothing. `audio` is the recording the `audio` command writes (null:
// nothing recorded yet).
Outcome HandleCommand(std::string_view line, const AudioRecording* audio);

// The same after the program ended: the read-back commands (text without an argument, shot,
// pixel, palette, state, audio) still answer on the final screen, `quit` ends the bench, and
// every other command answers an error.
Outcome HandleCommandAfterExit(std::string_view line, const AudioRecording* audio);

// The key called `name` (see the `key` command) as the queue holds it; nullopt when there is
// no such key.
std::optional<std::string> KeyFromName(std::string_view name);

// ---- Answers, each one JSON line ----
std::string ErrorJson(std::string_view message);
// {"t":seconds} for `now_ns` of virtual time, in the shortest decimal that reads back exactly.
std::string TimeJson(uint64_t now_ns);
// {"exit":status}
std::string ExitJson(int status);

// The text screen's cells as rows of Unicode text, their attributes and the cursor; an error
// outside the text mode.
std::string TextJson(const Screen& screen);
// The attribute at (x, y) (-1 off the screen) and the 6-bit colour of its register.
std::string PixelJson(const Screen& screen, int x, int y);
// The colour registers of the current mode, 6-bit.
std::string PaletteJson(const Screen& screen);

}  // namespace platform::bench
