// The two well grids: stones (Playfield) and the cell codes last recorded (ColourField).
#pragma once

#include <cstdint>

namespace game {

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

}  // namespace game
