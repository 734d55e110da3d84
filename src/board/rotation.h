// The hand-made quarter-turn rules of each shape.
#pragma once

#include <cstdint>

namespace board {

// Turns the ActivePiece of `type` a quarter turn clockwise about cell 1 when every cell it moves
// into is free; otherwise (and for the square and the bomb) nothing changes. Draws nothing.
void RotatePiece(int16_t type);

}  // namespace board
