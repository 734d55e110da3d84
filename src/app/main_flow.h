// The program's top level: start-up, the endless loop of screens, and the reset between games.
#pragma once

namespace app {

// Start-up, then intro and title on the first pass, menu, game and reset for ever.
[[noreturn]] void MainFlow();

// The start-up steps alone (grids, options, images, seed); MainFlow runs them first.
void StartUp();

// One pass of the main loop (steps 1..7).
void MainLoopPass();

// Clears all state of one game; options, song table and images stay.
void ResetGameState();

// Called just before and just after each game of the main loop (nullptr: nothing).
using GameHook = void (*)();
void SetGameHooks(GameHook before_game, GameHook after_game);

}  // namespace app
