// Fuzzes the music-string interpreter: a string is played or rejected with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "music/music_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first bytes choose the settings the string starts from.
  music::MusicState state;
  state.tempo = 32 + data[0] % 224;
  state.length = 1 + data[1] % 64;
  state.articulation = static_cast<music::Articulation>(data[2] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string reason;
  const auto parsed = music::ParseMusicString(text, state, &reason);
  if (!parsed) {
    if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const music::MusicState& end = parsed->finalState;
  if (end.tempo < 32 || end.tempo > 255 || end.length < 1 || end.length > 64 || end.octave < 0 ||
      end.octave > 6)
    std::abort();
  for (const music::ToneEntry& entry : parsed->entries) {
    // No entry of no time; a gap is silent.
    if (entry.durationTicks == 0) std::abort();
    if (entry.kind == music::EntryKind::Gap && entry.frequencyHz != 0) std::abort();
  }
  // The interpreter keeps no state of its own: the same string gives the same result.
  const auto again = music::ParseMusicString(text, state, nullptr);
  if (!again || again->entries != parsed->entries) std::abort();
  return 0;
}
