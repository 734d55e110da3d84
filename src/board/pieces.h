// The falling piece, the type of the next one, spawning and the next-piece preview.
#pragma once

#include <cstdint>

namespace board {

constexpr int16_t kBombPiece = 99;

// Cells 1..4 of the falling piece (index 0 unused); cell 1 is the pivot. The numbering of the
// other cells is what the rotation rules recognise an orientation by.
struct ActivePieceRecord {
  int16_t x[5] = {};
  int16_t y[5] = {};
};

extern ActivePieceRecord ActivePiece;
extern int16_t PieceType;      // 1..7, or 99 for the bomb
extern int16_t NextPieceType;  // 0 before the first game

// A shape chosen at random, 1..7 with equal chance.
int16_t RandomShape();

// Puts the spawn cells of `type` into ActivePiece (a type without spawn cells leaves it as it
// is) and tests them against Playfield. When one is taken, the piece is drawn over the stones in
// one random colour and the game-over sequence runs (which sets GameOverFlag).
void SpawnPiece(int16_t type);

// The preview box left of the well (blue blocks) with the piece now in ActivePiece drawn in
// green, nine columns to the left; a bomb as the next piece shows as one bomb cell.
void DrawNextPreview();

}  // namespace board
