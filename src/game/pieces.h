// The falling piece and the type of the next one.
#pragma once

#include <cstdint>

namespace game {

constexpr int16_t kBombPiece = 99;

// Cells 1..4 of the falling piece (index 0 unused); cell 1 is the pivot.
struct ActivePieceRecord {
  int16_t x[5] = {};
  int16_t y[5] = {};
};

extern ActivePieceRecord ActivePiece;
extern int16_t PieceType;      // 1..7, or 99 for the bomb
extern int16_t NextPieceType;  // 0 before the first game

}  // namespace game
