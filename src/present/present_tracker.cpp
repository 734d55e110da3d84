// The presenters' change tracker: exact changed pixels among the screen's candidates, merged.
#include "present/present_tracker.h"

#include <algorithm>

namespace platform {

namespace {

// Sets of changed indices whose rectangles are kept for a picture whose colours change.
constexpr size_t kMaxKept = 64;

// Runs in a row closer than this (and than half the changed pixels they hold) are joined.
constexpr int kMaxGap = 8;
// A rectangle grows by a run only while it covers at most 5/2 of its changed pixels and this.
constexpr int64_t kSlack = 8;

// Joining for row pieces, from this many runs on (the title's colour cycling has thousands):
// the gaps between the runs of a row are filled, narrowest first, while the rectangles cover
// at most 29/10 of the changed pixels. A filled gap adds its pixels and saves a piece per row,
// which costs an X server (Xvfb: 90-180 ns) as much as some 50 pixels (about 2 ns each) at
// scale 1; gaps wider than kMaxFill stay.
constexpr size_t kManyRuns = 256;
constexpr int64_t kBudgetNum = 29;
constexpr int64_t kBudgetDen = 10;
constexpr int kMaxFill = 32;

bool TextBlinks(const Screen& screen) {
  if (screen.mode != Mode::ModeText80x25) return false;
  if (screen.cursorVisible) return true;
  return std::any_of(screen.attrs.begin(), screen.attrs.end(),
                     [](uint8_t a) { return (a & 0x80) != 0; });
}

int64_t Area(const Rect& r) {
  return int64_t{r.x1 - r.x0 + 1} * (r.y1 - r.y0 + 1);
}

// Finds the runs of changed pixels of the candidates; `colour(i)` is the colour of pixel i.
template <typename ColourAt>
uint64_t FindRuns(int width, int height, const std::vector<Rect>& candidates, bool all,
                  ColourAt colour, std::vector<uint32_t>& shown,
                  std::vector<PresentTracker::Span>& spans) {
  uint64_t changed = 0;
  for (const Rect& c : candidates) {
    const Rect r{std::max(c.x0, 0), std::max(c.y0, 0), std::min(c.x1, width - 1),
                 std::min(c.y1, height - 1)};
    for (int y = r.y0; y <= r.y1; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      uint32_t* seen = shown.data() + row;
      for (int x = r.x0; x <= r.x1;) {
        // Most pixels are as shown: skip them without writing.
        if (!all) {
          while (x <= r.x1 && colour(row + static_cast<size_t>(x)) == seen[x]) ++x;
          if (x > r.x1) break;
        }
        const int run = x;
        for (; x <= r.x1; ++x) {
          const uint32_t v = colour(row + static_cast<size_t>(x));
          if (!all && v == seen[x]) break;
          seen[x] = v;
        }
        changed += static_cast<uint64_t>(x - run);
        spans.push_back({y, run, x - 1, x - run});
      }
    }
  }
  return changed;
}

}  // namespace

bool PresentTracker::PaletteChanged(const Screen& screen) const {
  const int size = std::clamp(screen.paletteSize, 1, 256);
  if (size != palette_size_seen_) return true;
  return !std::equal(screen.palette.begin(), screen.palette.begin() + size, palette_seen_.begin());
}

bool PresentTracker::NeedsPresent(const Screen& screen, uint64_t now_ns) const {
  if (!presented_once_ || screen.version != version_seen_ || screen.mode != mode_seen_ ||
      PaletteChanged(screen)) {
    return true;
  }
  return TextBlinks(screen) && BlinkPhase(now_ns) != phase_seen_;
}

uint64_t PresentTracker::NextBlinkNs(const Screen& screen, uint64_t now_ns) const {
  if (!TextBlinks(screen)) return UINT64_MAX;
  return NextBlinkChangeNs(now_ns);
}

void PresentTracker::Candidates(const Screen& screen, bool full, std::vector<Rect>& out) {
  out.clear();
  const int w = std::max(screen.width, 1), h = std::max(screen.height, 1);
  if (full || screen.fullDirty) {
    out.push_back({0, 0, w - 1, h - 1});
    return;
  }
  const int count = std::clamp(screen.dirtyCount, 0, Screen::kMaxDirty);
  out.insert(out.end(), screen.dirty.begin(), screen.dirty.begin() + count);
  out.insert(out.end(), screen.recoloured.begin(), screen.recoloured.end());
}

bool PresentTracker::Prepare(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    shown_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    invalid_ = true;
    ForgetPicture(false);
  }
  list_id_ = 0;
  spans_.clear();
  return true;
}

template <typename ColourAt>
void PresentTracker::CollectBy(int width, int height, const std::vector<Rect>& candidates,
                               std::vector<Rect>& out, ColourAt colour) {
  ForgetPicture();
  out.clear();
  changed_ = covered_ = 0;
  if (!Prepare(width, height)) return;
  const bool all = invalid_;
  const std::vector<Rect> whole{{0, 0, width - 1, height - 1}};
  changed_ = FindRuns(width, height, all ? whole : candidates, all, colour, shown_, spans_);
  invalid_ = false;
  Merge(out);
}

void PresentTracker::CollectIndexed(const uint8_t* pixels, int width, int height,
                                    const uint32_t* colours, const std::vector<Rect>& candidates,
                                    std::vector<Rect>& out) {
  CollectBy(width, height, candidates, out, [&](size_t i) { return colours[pixels[i]]; });
}

void PresentTracker::CollectColours(const uint32_t* pixels, int width, int height,
                                    const std::vector<Rect>& candidates, std::vector<Rect>& out) {
  CollectBy(width, height, candidates, out, [&](size_t i) { return pixels[i]; });
}

void PresentTracker::SettleShown() {
  if (!any_unsettled_) return;
  any_unsettled_ = false;
  for (size_t i = 0; i < unsettled_.size(); ++i) {
    if (!unsettled_[i]) continue;
    unsettled_[i] = false;
    const uint32_t colour = unsettled_colour_[i];
    for (const Rect& r : index_rects_[i]) {
      for (int y = r.y0; y <= r.y1; ++y) {
        uint32_t* seen = shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        std::fill(seen + r.x0, seen + r.x1 + 1, colour);
      }
    }
  }
}

void PresentTracker::ForgetPicture(bool settle) {
  if (settle) {
    SettleShown();
  } else {
    unsettled_.fill(false);
    any_unsettled_ = false;
  }
  index_runs_valid_ = false;
  kept_.clear();
  kept_next_ = 0;
}

void PresentTracker::FindIndexRuns(const uint8_t* pixels) {
  for (auto& runs : index_runs_) runs.clear();
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * width_;
    for (int x = 0; x < width_;) {
      const uint8_t i = row[x];
      const int run = x;
      while (x < width_ && row[x] == i) ++x;
      index_runs_[i].push_back({y, run, x - 1, x - run});
    }
  }
  // The runs of each index as rectangles: a run with the columns of one in the row above (the
  // runs of a row come in order of x, so do the rectangles reaching the row above) extends it.
  for (size_t i = 0; i < index_runs_.size(); ++i) {
    std::vector<Rect>& rects = index_rects_[i];
    rects.clear();
    index_pixels_[i] = 0;
    for (const Span& s : index_runs_[i]) index_pixels_[i] += static_cast<uint64_t>(s.useful);
    above_.clear();  // indices into `rects` of those reaching the row above, in order of x
    here_.clear();
    int row = -1;
    size_t a = 0;
    for (const Span& s : index_runs_[i]) {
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
      while (a < above_.size() && rects[above_[a]].x0 < s.x0) ++a;
      if (a < above_.size() && rects[above_[a]].x0 == s.x0 && rects[above_[a]].x1 == s.x1) {
        rects[above_[a]].y1 = s.y;
        here_.push_back(above_[a++]);
      } else {
        here_.push_back(static_cast<uint32_t>(rects.size()));
        rects.push_back({s.x0, s.y, s.x1, s.y});
      }
    }
  }
  index_runs_valid_ = true;
  ++runs_id_;
}

void PresentTracker::CollectRecoloured(const uint8_t* pixels, int width, int height,
                                       const uint32_t* colours,
                                       const std::array<bool, 256>& indices,
                                       std::vector<Rect>& out) {
  if (invalid_ || width != width_ || height != height_) {
    // Nothing shown to go by: the whole picture, compared.
    CollectIndexed(pixels, width, height, colours, {{0, 0, width - 1, height - 1}}, out);
    return;
  }
  out.clear();
  changed_ = covered_ = 0;
  if (!Prepare(width, height)) return;
  if (!index_runs_valid_) FindIndexRuns(pixels);
  std::array<uint64_t, 4> key{};
  for (size_t i = 0; i < indices.size(); ++i) {
    if (indices[i]) key[i >> 6] |= uint64_t{1} << (i & 63);
  }
  // The pixels of the changed indices are the changed pixels: they show their new colours
  // (written into `shown_` once the picture changes).
  for (size_t i = 0; i < indices.size(); ++i) {
    if (!indices[i]) continue;
    unsettled_[i] = true;
    unsettled_colour_[i] = colours[i];
    any_unsettled_ = true;
    changed_ += index_pixels_[i];
  }
  for (const Kept& k : kept_) {
    if (k.indices != key) continue;
    out = k.rects;
    covered_ = k.covered;
    list_id_ = k.id;
    return;
  }
  for (size_t i = 0; i < indices.size(); ++i) {
    if (indices[i]) spans_.insert(spans_.end(), index_runs_[i].begin(), index_runs_[i].end());
  }
  Merge(out);
  Kept k{key, out, covered_, next_list_id_++};
  list_id_ = k.id;
  if (kept_.size() < kMaxKept) {
    kept_.push_back(std::move(k));
  } else {
    kept_[kept_next_] = std::move(k);
    kept_next_ = (kept_next_ + 1) % kMaxKept;
  }
}

void PresentTracker::Merge(std::vector<Rect>& out) {
  // Bucket by row (the candidates may overlap and come in any order), then order each row.
  row_start_.assign(static_cast<size_t>(height_) + 1, 0);
  for (const Span& s : spans_) ++row_start_[static_cast<size_t>(s.y) + 1];
  for (size_t y = 1; y < row_start_.size(); ++y) row_start_[y] += row_start_[y - 1];
  sorted_.resize(spans_.size());
  row_fill_.assign(row_start_.begin(), row_start_.end() - 1);
  for (const Span& s : spans_) sorted_[row_fill_[static_cast<size_t>(s.y)]++] = s;
  for (int y = 0; y < height_; ++y) {
    std::sort(sorted_.begin() + row_start_[static_cast<size_t>(y)],
              sorted_.begin() + row_start_[static_cast<size_t>(y) + 1],
              [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  }
  if (join_row_pieces_ && spans_.size() >= kManyRuns) {
    covered_ = joiner_.Join(sorted_, kBudgetNum, kBudgetDen, kMaxFill, height_, out);
  } else {
    JoinNear(out);
  }
}

// Joins the runs into rectangles, row by row from the top: a run joins the run before it in
// its row across a small gap, and the rectangle of the row above that it overlaps while that
// wastes little. Each row is walked once against the rectangles that reached the row above,
// both in order of x.
void PresentTracker::JoinNear(std::vector<Rect>& out) {
  std::vector<OpenRect>& open = open_;
  open.clear();
  // Indices into `open` of the rectangles that reach the rows y - 1 and y, in order of x.
  std::vector<uint32_t>& above = above_;
  std::vector<uint32_t>& here = here_;
  above.clear();
  for (int y = 0; y < height_; ++y) {
    const auto begin = sorted_.begin() + row_start_[static_cast<size_t>(y)];
    const auto end = sorted_.begin() + row_start_[static_cast<size_t>(y) + 1];
    here.clear();
    if (begin == end) {
      above.clear();
      continue;
    }
    size_t p = 0;  // the next rectangle of the row above that a run may join
    for (auto it = begin; it != end;) {
      // The run, joined with its neighbours in the row across small gaps.
      Span run = *it++;
      while (it != end &&
             2 * (it->x0 - run.x1 - 1) <= std::min<int64_t>(2 * kMaxGap, run.useful + it->useful)) {
        run.x1 = std::max(run.x1, it->x1);
        run.useful += it->useful;
        ++it;
      }
      while (p < above.size() && open[above[p]].r.x1 < run.x0 - 1) ++p;
      bool joined = false;
      if (p < above.size() && open[above[p]].r.x0 <= run.x1 + 1) {
        OpenRect& o = open[above[p]];
        const Rect u{std::min(o.r.x0, run.x0), o.r.y0, std::max(o.r.x1, run.x1), y};
        if (2 * Area(u) <= 5 * (o.useful + run.useful) + 2 * kSlack) {
          o.r = u;
          o.useful += run.useful;
          here.push_back(above[p]);
          ++p;
          joined = true;
        }
      }
      if (!joined) {
        here.push_back(static_cast<uint32_t>(open.size()));
        open.push_back({{run.x0, y, run.x1, y}, run.useful});
      }
    }
    std::swap(above, here);
  }
  out.reserve(open.size());
  for (const OpenRect& o : open) {
    out.push_back(o.r);
    covered_ += static_cast<uint64_t>(Area(o.r));
  }
}

void PresentTracker::Presented(const Screen& screen, uint64_t now_ns) {
  presented_once_ = true;
  version_seen_ = screen.version;
  mode_seen_ = screen.mode;
  phase_seen_ = BlinkPhase(now_ns);
  const int size = std::clamp(screen.paletteSize, 1, 256);
  palette_size_seen_ = size;
  std::copy(screen.palette.begin(), screen.palette.begin() + size, palette_seen_.begin());
}

}  // namespace platform
