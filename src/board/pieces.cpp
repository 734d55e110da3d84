// The falling piece, spawning and the next-piece preview.
#include "board/pieces.h"

#include "board/cell_renderer.h"
#include "board/hooks.h"
#include "board/playfield.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace board {

ActivePieceRecord ActivePiece;
int16_t PieceType = 0;
int16_t NextPieceType = 0;

namespace {

struct SpawnCells {
  int16_t type;
  int16_t x[4];
  int16_t y[4];
};

// Where each type enters the well, cell 1 first. The pieces appear in columns 6..8.
constexpr SpawnCells kSpawnTable[] = {
    {1, {7, 7, 6, 8}, {2, 1, 2, 2}}, {2, {6, 6, 7, 7}, {1, 2, 1, 2}},
    {3, {7, 8, 6, 7}, {1, 1, 2, 2}}, {4, {6, 7, 8, 7}, {1, 1, 2, 2}},
    {5, {6, 6, 7, 6}, {2, 1, 1, 3}}, {6, {7, 7, 6, 7}, {2, 1, 1, 3}},
    {7, {7, 7, 7, 7}, {2, 1, 3, 4}}, {kBombPiece, {7, 7, 7, 7}, {1, 1, 1, 1}},
};

constexpr int kPreviewShift = 9;  // spawn columns 6..8 become preview columns -3..-1

}  // namespace

int16_t RandomShape() {
  return static_cast<int16_t>(platform::Floor(platform::Random() * 7.0) + 1);
}

void SpawnPiece(int16_t type) {
  for (const SpawnCells& spawn : kSpawnTable) {
    if (spawn.type != type) continue;
    for (int i = 0; i < 4; ++i) {
      ActivePiece.x[i + 1] = spawn.x[i];
      ActivePiece.y[i + 1] = spawn.y[i];
    }
  }
  for (int i = 1; i <= 4; ++i) {
    if (!IsStone(ActivePiece.x[i], ActivePiece.y[i])) continue;
    // Blocked: show the piece over the stones in one colour (normalised by the first cell) and
    // end the game.
    auto colour = static_cast<int16_t>(platform::Floor(platform::Random() * 15.0) + 1);
    for (int j = 1; j <= 4; ++j) DrawCell(ActivePiece.x[j], ActivePiece.y[j], colour);
    RunGameOver();
    return;
  }
}

void DrawNextPreview() {
  for (int y = 1; y <= 4; ++y) {
    for (int x = -3; x <= -1; ++x) {
      DrawCell(x, y, cell::kEmpty);
      DrawCell(x, y, 9);
    }
  }
  if (NextPieceType == kBombPiece) {
    DrawCell(ActivePiece.x[1] - kPreviewShift, 2, cell::kBomb);
    return;
  }
  for (int i = 1; i <= 4; ++i) DrawCell(ActivePiece.x[i] - kPreviewShift, ActivePiece.y[i], 10);
}

}  // namespace board
