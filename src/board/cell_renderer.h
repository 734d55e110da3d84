// The one renderer of well cells (DrawCell) and of the falling piece (DrawPiece).
#pragma once

#include <cstdint>

namespace board {

// How DrawCell draws a cell.
namespace cell {
constexpr int16_t kEmpty = 0;
// 1..15: a bevelled block (7 and 8 dark grey, 9..15 read as 1..7).
constexpr int16_t kBomb = 20;
constexpr int16_t kAcidDrop = 33;
constexpr int16_t kExplosion = 44;
constexpr int16_t kSoldier = 55;
}  // namespace cell

// Draws cell (column, row) with `code`. The colour is normalised in the caller's variable first
// (7 -> 8, then 9..15 -> code - 8), so the caller reads the normalised code afterwards. Drawing
// any code above 0 onto the soldier's cell (55 excepted) crushes him, and onto either helicopter
// cell hits it (through the army's handlers in board/hooks.h), before anything is drawn; rows 0
// and above the well are never drawn.
void DrawCell(int column, int row, int16_t& code);
// The same for a code the caller does not keep.
inline void DrawCell(int column, int row, int code) {
  auto value = static_cast<int16_t>(code);
  DrawCell(column, row, value);
}

// Draws the four cells of the ActivePiece with `code` (normalised in place like DrawCell's) and
// records the normalised code of each in ColourField. Code 0 erases the piece.
void DrawPiece(int16_t& code);
inline void DrawPiece(int code) {
  auto value = static_cast<int16_t>(code);
  DrawPiece(value);
}

}  // namespace board
