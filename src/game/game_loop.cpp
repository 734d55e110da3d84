// One game, from the start prompt to the game over.
#include "game/game_loop.h"

#include "screens/placeholder.h"

namespace game {

float GameOverFlag = 0.0f;
float MusicOffFlag = 0.0f;

void RunGame() {
  // Stand-in until the game itself is built: a cleared screen that waits for a key; Esc ends
  // the program.
  screens::PlaceholderScreen("game");
  GameOverFlag = 1.0f;
}

}  // namespace game
