// Joins runs of changed pixels into rectangles with the fewest row pieces a pixel budget allows.
#include "present/row_join.h"

#include <algorithm>

namespace platform {

uint64_t RowJoiner::Join(const std::vector<RowRun>& runs, int64_t num, int64_t den, int max_fill,
                         std::vector<Rect>& out) {
  out.clear();
  // The changed pixels of each row as disjoint spans (runs that touch are one).
  spans_.clear();
  int64_t changed = 0;
  for (const RowRun& r : runs) {
    changed += r.useful;
    if (!spans_.empty() && spans_.back().y == r.y && r.x0 <= spans_.back().x1 + 1) {
      spans_.back().x1 = std::max(spans_.back().x1, r.x1);
      spans_.back().useful += r.useful;
    } else {
      spans_.push_back(r);
    }
  }
  int64_t covered = 0;
  for (const RowRun& s : spans_) covered += s.x1 - s.x0 + 1;
  // Each filled gap saves one piece for its pixels: the narrowest first, and among equals the
  // upper, then the left one, so that the same runs always give the same rectangles (a
  // counting sort by width: the gaps come in that order).
  max_fill = std::max(max_fill, 0);
  bucket_.assign(static_cast<size_t>(max_fill) + 2, 0);
  for (size_t i = 0; i + 1 < spans_.size(); ++i) {
    if (spans_[i + 1].y != spans_[i].y) continue;
    const int gap = spans_[i + 1].x0 - spans_[i].x1 - 1;
    if (gap <= max_fill) ++bucket_[static_cast<size_t>(gap) + 1];
  }
  for (size_t w = 1; w < bucket_.size(); ++w) bucket_[w] += bucket_[w - 1];
  gaps_.resize(bucket_.back());
  for (size_t i = 0; i + 1 < spans_.size(); ++i) {
    if (spans_[i + 1].y != spans_[i].y) continue;
    const int gap = spans_[i + 1].x0 - spans_[i].x1 - 1;
    if (gap <= max_fill)
      gaps_[bucket_[static_cast<size_t>(gap)]++] = {gap, static_cast<uint32_t>(i)};
  }
  const int64_t budget = den > 0 ? changed * num / den : 0;
  fill_.assign(spans_.size(), 0);
  for (const Gap& g : gaps_) {
    if (covered + g.width > budget) break;
    covered += g.width;
    fill_[g.left] = 1;
  }
  // The filled spans of each row; one with the columns of one in the row above (both rows in
  // order of x) extends that rectangle.
  above_.clear();
  here_.clear();
  int row = -1;
  size_t a = 0;
  for (size_t i = 0; i < spans_.size();) {
    RowRun s = spans_[i];
    while (fill_[i]) s.x1 = spans_[++i].x1;
    ++i;
    if (s.y != row) {
      if (s.y == row + 1) {
        std::swap(above_, here_);
      } else {
        above_.clear();
      }
      here_.clear();
      row = s.y;
      a = 0;
    }
    while (a < above_.size() && out[above_[a]].x0 < s.x0) ++a;
    if (a < above_.size() && out[above_[a]].x0 == s.x0 && out[above_[a]].x1 == s.x1) {
      out[above_[a]].y1 = s.y;
      here_.push_back(above_[a++]);
    } else {
      here_.push_back(static_cast<uint32_t>(out.size()));
      out.push_back({s.x0, s.y, s.x1, s.y});
    }
  }
  return static_cast<uint64_t>(covered);
}

}  // namespace platform
