// The score of the running game: points, lines, level and the body count.
#pragma once

#include <cstdint>

namespace board {

struct ScoreBoardRecord {
  int32_t points = 0;  // 32 bits so that a long game never wraps to a negative score
  int16_t lines = 0;
  int16_t level = 0;
  int16_t bodyCount = 0;
};

extern ScoreBoardRecord ScoreBoard;

}  // namespace board
