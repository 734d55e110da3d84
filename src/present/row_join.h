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

// A window server bands a clip list at every rectangle's top and bottom edge and copies the
// picture box by box, so its cost grows with the boxes far more than with the pixels (Xvfb: a
// box as much as some 50 pixels). RowJoiner fills the
// gaps between the runs of each row, narrowest first and none wider than `max_fill`, while the
// rectangles cover at most num/den of the changed pixels (never more, unless the runs alone
// do); runs with the same columns in rows one below the other make one rectangle. The
// rectangles cover every changed pixel once and overlap nowhere.
class RowJoiner {
 public:
  // `runs` in order of rows, and of x within a row, all above `height`; they may touch but not
  // overlap. Where rows paired into bands of two (each rectangle from an even row to the odd
  // one below) give fewer pieces within the budget, the rectangles are those. `max_fill`
  // is small (its work and memory grow with it). Returns the pixels the rectangles put into
  // `out` cover.
  uint64_t Join(const std::vector<RowRun>& runs, int64_t num, int64_t den, int max_fill, int height,
                std::vector<Rect>& out);

 private:
  // Joins in bands of `band_rows` rows within `budget` pixels into `out`: the pixels covered,
  // and in `pieces` the spans of the bands.
  int64_t JoinInBands(const std::vector<RowRun>& runs, int band_rows, int64_t budget, int max_fill,
                      int height, std::vector<Rect>& out, size_t& pieces);
  struct Gap {
    int width;
    uint32_t left;  // the span to its left, in `spans_`
  };
  std::vector<RowRun> spans_, band_runs_;
  std::vector<Rect> paired_;
  std::vector<Gap> gaps_;
  std::vector<uint32_t> bucket_;
  std::vector<uint8_t> fill_;
  std::vector<uint32_t> above_, here_;
};

}  // namespace platform
