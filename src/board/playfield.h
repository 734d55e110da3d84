// The two well grids: stones (Playfield) and the cell codes last recorded (ColourField).
#pragma once

#include <cstdint>

namespace board {

// Columns -1..15 by rows -1..25; the playing area is columns 1..12, rows 1..23, walls in columns
// 0 and 13, the floor in row 24.
struct Grid {
  static constexpr int kMinColumn = -1, kMaxColumn = 15;
  static constexpr int kMinRow = -1, kMaxRow = 25;
  static constexpr int kColumns = kMaxColumn - kMinColumn + 1;
  static constexpr int kRows = kMaxRow - kMinRow + 1;

  int16_t cells[kColumns][kRows] = {};

  static bool Contains(int column, int row) {
    return column >= kMinColumn && column <= kMaxColumn && row >= kMinRow && row <= kMaxRow;
  }
  // Callers stay within the bounds; Contains() guards computed positions.
  int16_t& operator()(int column, int row) { return cells[column - kMinColumn][row - kMinRow]; }
  int16_t operator()(int column, int row) const {
    return cells[column - kMinColumn][row - kMinRow];
  }
  void Clear() {
    for (auto& column : cells)
      for (auto& cell : column) cell = 0;
  }
};

extern Grid Playfield;
extern Grid ColourField;

// The playing area and its borders.
constexpr int kFirstColumn = 1;
constexpr int kLastColumn = 12;
constexpr int kTopRow = 1;
constexpr int kBottomRow = 23;
constexpr int kLeftWall = 0;
constexpr int kRightWall = 13;
constexpr int kFloorRow = 24;

// A Playfield cell holds a stone, a wall or the floor only when it is exactly 1; any other value
// counts as free.
constexpr int16_t kStone = 1;
inline bool IsStone(int column, int row) {
  return Playfield(column, row) == kStone;
}

// Writes the walls (columns 0 and 13, rows 0..24) and the floor (row 24, columns 0..12).
void BuildWallsAndFloor();

// Screen pixels of cell (column, row), all inclusive: 14 x 14 pixels, column 1 at x 237, row 1 at
// y 94.
constexpr int CellLeft(int column) {
  return 14 * column + 223;
}
constexpr int CellRight(int column) {
  return 14 * column + 236;
}
constexpr int CellTop(int row) {
  return 14 * row + 80;
}
constexpr int CellBottom(int row) {
  return 14 * row + 93;
}

}  // namespace board
