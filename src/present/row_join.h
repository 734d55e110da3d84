// Joins runs of changed pixels into rectangles with the fewest row pieces a pixel budget allows.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"

namespace platform {

// A run of changed pixels in row y, and how many of them changed.
struct RowRun {
  int y, x0, x1;
  int64_t useful;
};

// A window server copies a clipped picture box by box and each box row by row, so its cost
// grows with the pieces (a span of a row) far more than with the pixels. RowJoiner fills the
// gaps between the runs of each row, narrowest first and none wider than `max_fill`, while the
// rectangles cover at most num/den of the changed pixels (never more, unless the runs alone
// do); runs with the same columns in rows one below the other make one rectangle. The
// rectangles cover every changed pixel once and overlap nowhere.
class RowJoiner {
 public:
  // `runs` in order of rows, and of x within a row; they may touch but not overlap. `max_fill`
  // is small (its work and memory grow with it). Returns the pixels the rectangles put into
  // `out` cover.
  uint64_t Join(const std::vector<RowRun>& runs, int64_t num, int64_t den, int max_fill,
                std::vector<Rect>& out);

 private:
  struct Gap {
    int width;
    uint32_t left;  // the span to its left, in `spans_`
  };
  std::vector<RowRun> spans_;
  std::vector<Gap> gaps_;
  std::vector<uint32_t> bucket_;
  std::vector<uint8_t> fill_;
  std::vector<uint32_t> above_, here_;
};

}  // namespace platform
