// The bombs: their countdown, the flag of a falling bomb, and the explosion.
#pragma once

#include <cstdint>

namespace board {

extern int16_t BombActive;     // 1 while the falling piece is a bomb
extern int16_t BombCountdown;  // pieces left until a bomb becomes the next piece

// 8..37 pieces until the next bomb.
int16_t NewBombCountdown();
// 1..3, drawn at every landing; only a bomb uses it.
int16_t RandomBombRadius();

// The landed bomb at ActivePiece cell 1 blows a (2R + 1)-square hole, cut at the walls and the
// floor: the cells are cleared and show the explosion for 0.3 s, then black. Clears BombActive.
void ExplodeBomb(int16_t radius);

}  // namespace board
