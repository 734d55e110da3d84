// Joining runs of changed pixels for few row pieces: every changed pixel covered once, the
// narrowest gaps filled first, and never more pixels than the budget allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/display.h"
#include "present/row_join.h"

namespace {

using platform::Rect;
using platform::RowJoiner;
using platform::RowRun;

RowRun Run(int y, int x0, int x1) {
  return {y, x0, x1, x1 - x0 + 1};
}

std::vector<std::array<int, 4>> Corners(const std::vector<Rect>& rects) {
  std::vector<std::array<int, 4>> out;
  for (const Rect& r : rects) out.push_back({r.x0, r.y0, r.x1, r.y1});
  return out;
}

struct JoinCase {
  std::string name;
  std::vector<RowRun> runs;
  int64_t num, den;
  int max_fill;
  std::vector<std::array<int, 4>> rects;  // x0, y0, x1, y1
  int height = 100;
};

class RowJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(RowJoinTest, CoversEveryChangedPixelOnceWithinTheBudget) {
  const JoinCase& c = GetParam();
  RowJoiner joiner;
  std::vector<Rect> out{{1, 1, 1, 1}};  // whatever was in it goes
  const uint64_t covered = joiner.Join(c.runs, c.num, c.den, c.max_fill, c.height, out);
  EXPECT_EQ(Corners(out), c.rects);
  // Every rectangle's pixels counted once: no two overlap, and their areas add up to `covered`.
  uint64_t area = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    area += static_cast<uint64_t>(out[i].x1 - out[i].x0 + 1) *
            static_cast<uint64_t>(out[i].y1 - out[i].y0 + 1);
    for (size_t j = i + 1; j < out.size(); ++j) {
      const Rect& a = out[i];
      const Rect& b = out[j];
      EXPECT_FALSE(a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
          << "rectangles " << i << " and " << j << " overlap";
    }
  }
  EXPECT_EQ(covered, area);
  int64_t changed = 0;
  for (const RowRun& r : c.runs) {
    changed += r.useful;
    for (int x = r.x0; x <= r.x1; ++x) {
      EXPECT_TRUE(std::any_of(
          out.begin(), out.end(),
          [&](const Rect& o) { return o.x0 <= x && x <= o.x1 && o.y0 <= r.y && r.y <= o.y1; }))
          << "pixel " << x << "," << r.y << " not covered";
    }
  }
  EXPECT_LE(static_cast<int64_t>(covered), std::max(changed, changed * c.num / c.den));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowJoinTest,
    ::testing::Values(
        JoinCase{"Empty", {}, 3, 1, 32, {}},
        JoinCase{"SingleRun", {Run(4, 2, 9)}, 3, 1, 32, {{2, 4, 9, 4}}},
        JoinCase{"TouchingRunsAreOneSpan", {Run(0, 0, 3), Run(0, 4, 6)}, 1, 1, 32, {{0, 0, 6, 0}}},
        // Gaps of 5, 1 and 3 pixels among 16 changed: a budget of 20 takes the 1 and the 3.
        JoinCase{"NarrowestGapsFirst",
                 {Run(0, 0, 3), Run(0, 9, 12), Run(0, 14, 17), Run(0, 21, 24)},
                 5,
                 4,
                 32,
                 {{0, 0, 3, 0}, {9, 0, 24, 0}}},
        // 16 changed and a budget of 18: the gap of 2 fits exactly, the gap of 5 no longer.
        JoinCase{"NeverOverTheBudget",
                 {Run(0, 0, 3), Run(0, 9, 12), Run(1, 0, 3), Run(1, 6, 9)},
                 9,
                 8,
                 32,
                 {{0, 0, 3, 0}, {9, 0, 12, 0}, {0, 1, 9, 1}}},
        JoinCase{"NoGapWiderThanTheLimit",
                 {Run(0, 0, 3), Run(0, 10, 13)},
                 10,
                 1,
                 5,
                 {{0, 0, 3, 0}, {10, 0, 13, 0}}},
        // Equal gaps: the upper row first, then the left one.
        JoinCase{"EqualGapsUpperAndLeftFirst",
                 {Run(0, 0, 3), Run(0, 6, 9), Run(0, 12, 15), Run(1, 0, 3), Run(1, 6, 9)},
                 22,
                 20,
                 32,
                 {{0, 0, 9, 0}, {12, 0, 15, 0}, {0, 1, 3, 1}, {6, 1, 9, 1}}},
        // The same columns in rows one below the other make one rectangle; a row between
        // without runs or with other columns starts another.
        JoinCase{"SameColumnsBelowJoin",
                 {Run(0, 2, 5), Run(1, 2, 5), Run(2, 2, 6), Run(4, 2, 6), Run(5, 2, 6)},
                 1,
                 1,
                 32,
                 {{2, 0, 5, 1}, {2, 2, 6, 2}, {2, 4, 6, 5}}},
        // Filled rows that come out alike join downwards too.
        JoinCase{"FilledRowsJoinDownwards",
                 {Run(0, 0, 1), Run(0, 4, 5), Run(1, 0, 1), Run(1, 4, 5)},
                 3,
                 2,
                 32,
                 {{0, 0, 5, 1}}},
        // A slanted stroke: its rows paired into one band of two rows when the budget allows
        // the pixels they differ by, and apart when not.
        JoinCase{"SlantedRowsPairedWithinTheBudget",
                 {Run(0, 0, 2), Run(1, 1, 3)},
                 3,
                 2,
                 32,
                 {{0, 0, 3, 1}}},
        JoinCase{"SlantedRowsApartOverTheBudget",
                 {Run(0, 0, 2), Run(1, 1, 3)},
                 1,
                 1,
                 32,
                 {{0, 0, 2, 0}, {1, 1, 3, 1}}},
        // Paired bands end at the picture's last row.
        JoinCase{"PairedBandsStopAtTheLastRow",
                 {Run(2, 0, 2), Run(3, 1, 3), Run(4, 0, 0), Run(4, 5, 5)},
                 5,
                 4,
                 32,
                 {{0, 2, 3, 3}, {0, 4, 0, 4}, {5, 4, 5, 4}},
                 5},
        // The runs alone cover more than the budget: nothing is joined, nothing is left out.
        JoinCase{"BudgetBelowTheRuns",
                 {Run(0, 0, 3), Run(0, 5, 8)},
                 1,
                 2,
                 32,
                 {{0, 0, 3, 0}, {5, 0, 8, 0}}}),
    [](const ::testing::TestParamInfo<JoinCase>& p) { return p.param.name; });

}  // namespace
