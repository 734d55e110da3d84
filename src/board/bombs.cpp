// The bomb counters and the explosion.
#include "board/bombs.h"

#include "board/cell_renderer.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/timed_wait.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace board {

int16_t BombActive = 0;
int16_t BombCountdown = 0;

namespace {

constexpr float kExplosionShow_s = 0.3f;

// The cells of the square that are written: inside the playing columns, not below row 23, and
// inside the grids (a bomb in row 1 with radius 3 reaches row -2, which does not exist).
bool InBlast(int column, int row) {
  return column >= kFirstColumn && column <= kLastColumn && row <= kBottomRow &&
         Grid::Contains(column, row);
}

}  // namespace

int16_t NewBombCountdown() {
  return static_cast<int16_t>(platform::Floor(platform::Random() * 30.0) + 8);
}

int16_t RandomBombRadius() {
  return static_cast<int16_t>(platform::Floor(platform::Random() * 3.0) + 1);
}

void ExplodeBomb(int16_t radius) {
  BombActive = 0;
  const int bx = ActivePiece.x[1], by = ActivePiece.y[1];
  for (int y = by - radius; y <= by + radius; ++y) {
    for (int x = bx - radius; x <= bx + radius; ++x) {
      if (!InBlast(x, y)) continue;
      Playfield(x, y) = 0;
      ColourField(x, y) = 0;
      DrawCell(x, y, cell::kExplosion);
    }
  }
  WaitSeconds(kExplosionShow_s);
  for (int y = by - radius; y <= by + radius; ++y)
    for (int x = bx - radius; x <= bx + radius; ++x)
      if (InBlast(x, y)) DrawCell(x, y, cell::kEmpty);
}

}  // namespace board
