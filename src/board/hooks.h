// The calls the board makes into the layers above it, through handlers those layers install.
#pragma once

namespace board {

using Handler = void (*)();

// Called by DrawCell before it draws something other than the soldier onto the soldier's cell,
// and before it draws onto a cell of the present helicopter. The army scene installs them; with
// none installed the drawing goes on without them.
void SetArmyHandlers(Handler crush_soldier, Handler hit_helicopter);
void CrushSoldier();
void HitHelicopter();

// The game-over sequence, run by a blocked spawn and by the game's end key. The game installs
// it; tests replace it to stay on the game screen. With none installed it does nothing.
void SetGameOverHandler(Handler handler);
void RunGameOver();

}  // namespace board
