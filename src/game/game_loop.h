// One game, from the start prompt to the game over, in the steps the tests drive one by one.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

extern bool GameOverFlag;  // set once the game-over sequence ran

// The timing and the falling piece of the running game.
extern float FallInterval;  // seconds per fall step; no lower bound
extern float LevelStep;     // taken off FallInterval at each new level
extern float DropBoost;     // taken off FallInterval while the fast drop is on
extern float StepStart;     // clock reading at the start of the current fall step
extern int16_t
    PieceColour;  // the falling piece's cell code (1..15 normalised by its first draw, or 20)
extern int16_t FullRows[5];  // rows found full at the last landing, entries 1..4

// Runs one game and returns once the game-over sequence has run.
void RunGame();

// The steps of RunGame.
// Mode, timing, walls, the game screen, READY and its spark, the music, the first countdown.
void SetUpGame();
// One piece: choose, spawn twice, fall, land. False once the game is over.
bool PlayPiece();

enum class FallResult { Moved, Landed, GameEnded };
// One fall step: draws the piece, polls keys every 5 ms until the step's time is up, then moves
// the piece one row down or reports that it has landed.
FallResult FallStep();
// Acts on one key as the key table says; the caller has erased the piece and redraws it.
void HandleKey(std::string_view key);
// Writes the landed piece into the grids, lets a bomb explode, clears full rows and scores.
void LandPiece();

// Installs the game's handlers into the board: the army scene's crush and hit and the game-over
// sequence. Start-up calls it once.
void InstallGameHandlers();

}  // namespace game
