// The end of a game: the music runs out, the pulsing score box, then the highscore table.
#pragma once

#include <string>

namespace game {

// Ends the game on the 640x480 game screen; sets GameOverFlag when done.
void GameOver();

// The three nested frames with the score, pulsing until Enter.
void GameOverBox();

// The box's text for `points` and its first text column on row 14 (centred on x = 320).
std::string GameOverText(long points);
int GameOverColumn(const std::string& text);

}  // namespace game
