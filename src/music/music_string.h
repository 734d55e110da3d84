// Music strings: the command language, its lasting settings and PlayMusic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/tone_generator.h"

namespace music {

enum class Articulation : uint8_t { Normal, Staccato, Legato };
enum class PlayMode : uint8_t { Foreground, Background };

// The interpreter's lasting settings; a string changes them for every later string.
struct MusicState {
  int tempo = 120;  // quarter notes per minute, 32..255
  int length = 4;   // default note length, 1..64
  Articulation articulation = Articulation::Normal;
  PlayMode mode = PlayMode::Foreground;
  int octave = 4;  // octave of letter notes, 0..6
};

MusicState& CurrentMusicState();
void ResetMusicState();
const char* ArticulationName(Articulation articulation);

// Frequency in whole Hz of note 1..84 (0 for anything else).
uint16_t NoteFrequency(int note);
// An entry's stored duration for `units` units: units + units/2 ticks, capped at 65535.
uint16_t UnitsToTicks(long units);

// What a whole string does: the entries it queues and the settings it leaves.
struct ParsedMusic {
  std::vector<ToneEntry> entries;
  MusicState finalState;
};
// Interprets `text` starting from `state`; on a malformed string gives nullopt and the reason.
std::optional<ParsedMusic> ParseMusicString(std::string_view text, const MusicState& state,
                                            std::string* reason = nullptr);

// Plays a string: applies its settings, queues its entries (waiting for room when the queue is
// full) and starts the generator. A malformed string is rejected whole: it is reported to the
// error policy, nothing changes and the result is false.
bool PlayMusic(std::string_view text);

}  // namespace music
