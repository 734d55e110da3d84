// Joins runs of changed pixels into rectangles with the fewest row pieces a pixel budget allows.
#include "present/row_join.h"

#include <algorithm>

namespace platform {

uint64_t RowJoiner::Join(const std::vector<RowRun>& runs, int64_t num, int64_t den, int max_fill,
                         int height, std::vector<Rect>& out) {
  int64_t changed = 0;
  for (const RowRun& r : runs) changed += r.useful;
  const int64_t budget = den > 0 ? changed * num / den : 0;
  size_t pieces = 0;
  const int64_t covered = JoinInBands(runs, 1, budget, max_fill, height, out, pieces);
  // Bands of two rows: a server bands the rectangles at every top and bottom edge, so rows
  // paired everywhere halve the boxes of thin slanted strokes for the pixels their rows differ.
  if (height < 2 || runs.empty()) return static_cast<uint64_t>(covered);
  size_t paired_pieces = 0;
  const int64_t paired = JoinInBands(runs, 2, budget, max_fill, height, paired_, paired_pieces);
  if (paired > std::max(budget, covered) || paired_pieces >= pieces)
    return static_cast<uint64_t>(covered);
  std::swap(out, paired_);
  return static_cast<uint64_t>(paired);
}

int64_t RowJoiner::JoinInBands(const std::vector<RowRun>& runs, int band_rows, int64_t budget,
                               int max_fill, int height, std::vector<Rect>& out, size_t& pieces) {
  out.clear();
  // The changed pixels of each band of rows as disjoint spans (runs that touch are one); a
  // span's y is its band.
  spans_.clear();
  for (size_t i = 0; i < runs.size();) {
    const int band = runs[i].y / band_rows;
    band_runs_.clear();
    for (; i < runs.size() && runs[i].y / band_rows == band; ++i) band_runs_.push_back(runs[i]);
    if (band_rows > 1) {
      std::sort(band_runs_.begin(), band_runs_.end(),
                [](const RowRun& a, const RowRun& b) { return a.x0 < b.x0; });
    }
    const size_t first = spans_.size();
    for (const RowRun& r : band_runs_) {
      if (spans_.size() > first && r.x0 <= spans_.back().x1 + 1) {
        spans_.back().x1 = std::max(spans_.back().x1, r.x1);
      } else {
        spans_.push_back({band, r.x0, r.x1, 0});
      }
    }
  }
  const auto rows_of = [&](int band) {
    return static_cast<int64_t>(std::min(band_rows, height - band * band_rows));
  };
  int64_t covered = 0;
  for (const RowRun& s : spans_) covered += (s.x1 - s.x0 + 1) * rows_of(s.y);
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
  fill_.assign(spans_.size(), 0);
  pieces = spans_.size();
  for (const Gap& g : gaps_) {
    const int64_t added = g.width * rows_of(spans_[g.left].y);
    if (covered + added > budget) break;
    covered += added;
    fill_[g.left] = 1;
    --pieces;
  }
  // The filled spans of each band; one with the columns of one in the band above (both in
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
    const int y0 = s.y * band_rows, y1 = y0 + static_cast<int>(rows_of(s.y)) - 1;
    while (a < above_.size() && out[above_[a]].x0 < s.x0) ++a;
    if (a < above_.size() && out[above_[a]].x0 == s.x0 && out[above_[a]].x1 == s.x1) {
      out[above_[a]].y1 = y1;
      here_.push_back(above_[a++]);
    } else {
      here_.push_back(static_cast<uint32_t>(out.size()));
      out.push_back({s.x0, y0, s.x1, y1});
    }
  }
  return covered;
}

}  // namespace platform
