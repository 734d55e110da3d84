// One game on its own: what it starts from and how it ended, as the words of a game's
// recording, and playing such a recording in a fresh program.
#pragma once

#include <string>
#include <vector>

namespace app {

// What the next game starts from that a fresh program lacks: the options, the first-pass
// flag, the song player, the soldier's parachute, the error policy and the random state.
std::vector<std::string> GameStartWords();

// Whether `words` are words GameStartWords can write (and why not); changes nothing.
bool ValidGameStartWords(const std::vector<std::string>& words, std::string* why);

// Puts a fresh program (after StartUp) into the state `words` describe; false (and why) when
// they are not valid.
bool ApplyGameStartWords(const std::vector<std::string>& words, std::string* why);

// How the game just played ended: points, lines, level, body count, the table row it entered
// (0: none) and the name entered there (`:HEX` in the table's code page, `-` for none).
std::vector<std::string> GameResultWords();

// The result words read back; false when they are not words GameResultWords writes.
struct GameResult {
  long points = 0, lines = 0, level = 0, bodyCount = 0, row = 0;
  std::string name;  // code page 437 bytes
};
bool ParseGameResultWords(const std::vector<std::string>& words, GameResult& result);

// Plays one game from the state `words` describe (the backend replays its recording), then
// ends the program with status 0 where the recorded game ended.
[[noreturn]] void PlayOneGame(const std::vector<std::string>& words);

}  // namespace app
