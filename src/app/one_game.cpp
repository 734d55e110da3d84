// One game on its own: its start and result as words, and a fresh program that plays it.
#include "app/one_game.h"

#include <charconv>
#include <cstdio>

#include "app/main_flow.h"
#include "board/army.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "game/game_loop.h"
#include "game/song_player.h"
#include "machine/display.h"
#include "machine/error_policy.h"
#include "machine/random.h"
#include "machine/system.h"
#include "music/music_string.h"
#include "music/song_state.h"
#include "pages/highscores.h"

namespace app {

namespace {

// The layout of the start words; a program that reads another layout refuses the game.
constexpr long kStartLayout = 1;
// One layout word, five options, three song player words, the parachute, two error words, the
// random state and five music settings: 1 + 5 + 3 + 1 + 2 + 1 + 5 = 18.
constexpr size_t kStartWordCount = 18;

// The whole word has to be one decimal number: from_chars stops at the first foreign character, so
// "12x" fails on r.ptr and an empty word on r.ec. A number outside min..max is still stored in
// `value`, so callers must go by the return value.
bool ReadWord(const std::string& word, long min, long max, long& value) {
  const char* end = word.data() + word.size();
  const auto r = std::from_chars(word.data(), end, value);
  return r.ec == std::errc() && r.ptr == end && value >= min && value <= max;
}

// Two lower-case digits per byte after a colon: the bytes 0x41 0x9c become ":419c". The loop
// variable is unsigned so that bytes from 0x80 up still give digit indices 0..15.
std::string HexWord(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = ":";
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Each start word's range: what a real game can start from.
constexpr long kStartMin[kStartWordCount] = {1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 32, 1, 0, 0, 0};
// Paired by index with kStartMin and with the order in which GameStartWords writes. The bounds
// also protect the unchecked casts in ApplyGameStartWords: articulation can only be 0..2 and mode
// 0..1.
constexpr long kStartMax[kStartWordCount] = {1, 1, 2, 2,        2,   2,  3, 1000, 3,
                                             1, 1, 1, 0xffffff, 255, 64, 2, 1,    6};

// Stops at the first bad word, leaving `v` partly filled. The layout needs no check of its own, as
// its range is 1..1.
bool ReadStartWords(const std::vector<std::string>& words, long (&v)[kStartWordCount],
                    std::string* why) {
  if (words.size() != kStartWordCount) {
    if (why) *why = "the game line has another number of words";
    return false;
  }
  for (size_t i = 0; i < kStartWordCount; ++i) {
    if (!ReadWord(words[i], kStartMin[i], kStartMax[i], v[i])) {
      if (why) *why = "a word of the game line is out of range";
      return false;
    }
  }
  return true;
}

}  // namespace

// The order here is the format: ApplyGameStartWords picks the words by position, so a change here
// must be matched there and in both range tables.
std::vector<std::string> GameStartWords() {
  std::vector<std::string> w;
  w.push_back(std::to_string(kStartLayout));
  for (int16_t value : board::option) w.push_back(std::to_string(value));
  w.push_back(std::to_string(music::SongPlayer.song));
  w.push_back(std::to_string(music::SongPlayer.line));
  w.push_back(std::to_string(music::SongPlayer.previousSong));
  w.push_back(std::to_string(board::Soldier.parachute));
  w.push_back(platform::ErrorHandlerInstalled() ? "1" : "0");
  w.push_back(platform::ErrorFlag ? "1" : "0");
  // Cut to 24 bits, the largest value the range table admits for this word.
  w.push_back(std::to_string(platform::RandomState() & 0xffffff));
  // The music strings' lasting settings, which the last song line of a game leaves.
  const music::MusicState& m = music::CurrentMusicState();
  w.push_back(std::to_string(m.tempo));
  w.push_back(std::to_string(m.length));
  w.push_back(std::to_string(static_cast<int>(m.articulation)));
  w.push_back(std::to_string(static_cast<int>(m.mode)));
  w.push_back(std::to_string(m.octave));
  return w;
}

bool ValidGameStartWords(const std::vector<std::string>& words, std::string* why) {
  long v[kStartWordCount] = {};
  return ReadStartWords(words, v, why);
}

// All words are checked before the first assignment, so a refused list leaves the program's state
// untouched.
bool ApplyGameStartWords(const std::vector<std::string>& words, std::string* why) {
  long v[kStartWordCount] = {};
  if (!ReadStartWords(words, v, why)) return false;
  for (int i = 0; i < 5; ++i) board::option[i] = static_cast<int16_t>(v[1 + i]);
  music::SongPlayer.song = static_cast<int16_t>(v[6]);
  music::SongPlayer.line = static_cast<int16_t>(v[7]);
  music::SongPlayer.previousSong = static_cast<int16_t>(v[8]);
  board::Soldier.parachute = static_cast<int16_t>(v[9]);
  // A 0 installs nothing and removes nothing, which is why the words need a fresh program.
  if (v[10]) platform::InstallErrorHandler();
  platform::ErrorFlag = v[11] != 0;
  platform::SetRandomState(static_cast<uint32_t>(v[12]));
  music::MusicState& m = music::CurrentMusicState();
  m.tempo = static_cast<int>(v[13]);
  m.length = static_cast<int>(v[14]);
  m.articulation = static_cast<music::Articulation>(v[15]);
  m.mode = static_cast<music::PlayMode>(v[16]);
  m.octave = static_cast<int>(v[17]);
  return true;
}

// Must run before ResetGameState, which zeroes the score fields read here; MainLoopPass calls its
// after-game hook in that order.
std::vector<std::string> GameResultWords() {
  const int row = pages::LastNewRow();
  std::vector<std::string> w = {std::to_string(board::ScoreBoard.points),
                                std::to_string(board::ScoreBoard.lines),
                                std::to_string(board::ScoreBoard.level),
                                std::to_string(board::ScoreBoard.bodyCount), std::to_string(row)};
  // Rows count from 1 and 0 means no entry, so row 1 is element 0.
  const std::string name =
      row > 0 ? pages::LastHighscores()[static_cast<size_t>(row - 1)].name : std::string();
  w.push_back(row > 0 && !name.empty() ? HexWord(name) : "-");
  return w;
}

// On failure `result` may already hold some of the numbers.
bool ParseGameResultWords(const std::vector<std::string>& words, GameResult& result) {
  if (words.size() != 6) return false;
  if (!ReadWord(words[0], -32768, 32767, result.points) ||
      !ReadWord(words[1], -32768, 32767, result.lines) ||
      !ReadWord(words[2], -32768, 32767, result.level) ||
      !ReadWord(words[3], -32768, 32767, result.bodyCount) ||
      !ReadWord(words[4], 0, 10, result.row))
    return false;
  // The name is built by appending, so an earlier one must go first.
  result.name.clear();
  const std::string& name = words[5];
  if (name == "-") return true;
  // A colon and whole digit pairs make an odd length of at least 3, as in ":41".
  if (name.size() < 3 || name[0] != ':' || name.size() % 2 == 0) return false;
  for (size_t i = 1; i + 1 < name.size(); i += 2) {
    unsigned value = 0;
    const auto r = std::from_chars(name.data() + i, name.data() + i + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != name.data() + i + 2) return false;
    result.name += static_cast<char>(value);
  }
  return result.name.size() <= pages::kMaxNameLength;
}

// StartUp comes first because it sets options and seeds the generator, which would overwrite the
// applied words.
void PlayOneGame(const std::vector<std::string>& words) {
  StartUp();
  std::string why;
  if (!ApplyGameStartWords(words, &why)) {
    std::fprintf(stderr, "vorkat: --replay: %s\n", why.c_str());
    platform::EndProgram(2);
  }
  // A later game of a run finds the song table read by the first.
  if (board::option[board::kFirstPassDone] != 0) game::ReadSongTable();
  platform::SetMode(platform::Mode::Mode640x480);
  platform::ClearScreen();
  game::RunGame();
  platform::EndProgram(0);
}

}  // namespace app
