// One game, from the start prompt to the game over.
#pragma once

namespace game {

extern float GameOverFlag;  // 1.0 once the game-over sequence ran
extern float MusicOffFlag;  // 1.0 when the game started with MUSIC off

void RunGame();

}  // namespace game
