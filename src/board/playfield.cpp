// The two well grids, alive for the whole run, and the walls and floor of a new game.
#include "board/playfield.h"

namespace board {

Grid Playfield;
Grid ColourField;

void BuildWallsAndFloor() {
  for (int row = 0; row <= kFloorRow; ++row) {
    Playfield(kLeftWall, row) = kStone;
    Playfield(kRightWall, row) = kStone;
  }
  for (int column = kLeftWall; column <= kLastColumn; ++column)
    Playfield(column, kFloorRow) = kStone;
}

}  // namespace board
