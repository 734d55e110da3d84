// The presenters' change tracker: exact changed pixels among the screen's candidates, merged.
#include "platform/present_tracker.h"

#include <algorithm>

namespace platform {

namespace {

// Runs in a row closer than this (and than half the changed pixels they hold) are joined.
constexpr int kMaxGap = 8;
// A rectangle grows by a run only while it covers at most 3/2 of its changed pixels and this.
constexpr int64_t kSlack = 8;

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
      int run = -1;
      for (int x = r.x0; x <= r.x1; ++x) {
        const size_t i = row + static_cast<size_t>(x);
        const uint32_t v = colour(i);
        if (all || v != shown[i]) {
          shown[i] = v;
          ++changed;
          if (run < 0) run = x;
        } else if (run >= 0) {
          spans.push_back({y, run, x - 1, x - run});
          run = -1;
        }
      }
      if (run >= 0) spans.push_back({y, run, r.x1, r.x1 - run + 1});
    }
  }
  return changed;
}

}  // namespace

int PresentTracker::BlinkPhase(uint64_t now_ns) {
  return static_cast<int>((now_ns / kTextBlinkHalfPeriodNs) & 1);
}

bool PresentTracker::PaletteChanged(const Screen& screen) const {
  const int size = std::clamp(screen.paletteSize, 1, 256);
  if (size != palette_size_seen_) return true;
  return !std::equal(screen.palette.begin(), screen.palette.begin() + size, palette_seen_.begin());
}

bool PresentTracker::NeedsPresent(const Screen& screen, uint64_t now_ns) const {
  if (!presented_once_ || screen.version != version_seen_ ||
      screen.mode != mode_seen_ || PaletteChanged(screen)) {
    return true;
  }
  return TextBlinks(screen) && BlinkPhase(now_ns) != phase_seen_;
}

uint64_t PresentTracker::NextBlinkNs(const Screen& screen, uint64_t now_ns) const {
  if (!TextBlinks(screen)) return UINT64_MAX;
  return (now_ns / kTextBlinkHalfPeriodNs + 1) * kTextBlinkHalfPeriodNs;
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
  }
  spans_.clear();
  return true;
}

void PresentTracker::CollectIndexed(const uint8_t* pixels, int width, int height,
                                    const uint32_t* colours, const std::vector<Rect>& candidates,
                                    std::vector<Rect>& out) {
  out.clear();
  changed_ = covered_ = 0;
  if (!Prepare(width, height)) return;
  const bool all = invalid_;
  const std::vector<Rect> whole{{0, 0, width - 1, height - 1}};
  changed_ = FindRuns(
      width, height, all ? whole : candidates, all, [&](size_t i) { return colours[pixels[i]]; },
      shown_, spans_);
  invalid_ = false;
  Merge(out);
}

void PresentTracker::CollectColours(const uint32_t* pixels, int width, int height,
                                    const std::vector<Rect>& candidates, std::vector<Rect>& out) {
  out.clear();
  changed_ = covered_ = 0;
  if (!Prepare(width, height)) return;
  const bool all = invalid_;
  const std::vector<Rect> whole{{0, 0, width - 1, height - 1}};
  changed_ = FindRuns(
      width, height, all ? whole : candidates, all, [&](size_t i) { return pixels[i]; }, shown_,
      spans_);
  invalid_ = false;
  Merge(out);
}

// Joins the runs into rectangles, row by row from the top: a run joins the run before it in
// its row across a small gap, and a rectangle of the rows above that it overlaps while that
// wastes little.
void PresentTracker::Merge(std::vector<Rect>& out) {
  std::sort(spans_.begin(), spans_.end(),
            [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  // Within each row.
  size_t kept = 0;
  for (size_t i = 0; i < spans_.size(); ++i) {
    if (kept > 0) {
      Span& last = spans_[kept - 1];
      const Span& s = spans_[i];
      const int gap = s.x0 - last.x1 - 1;
      if (last.y == s.y && 2 * gap <= std::min<int64_t>(2 * kMaxGap, last.useful + s.useful)) {
        last.x1 = std::max(last.x1, s.x1);
        last.useful += s.useful;
        continue;
      }
    }
    spans_[kept++] = spans_[i];
  }
  spans_.resize(kept);
  // Down the rows.
  struct Open {
    Rect r;
    int64_t useful;
  };
  std::vector<Open> open;
  size_t first_open = 0;  // open rectangles before this one are finished
  for (const Span& s : spans_) {
    bool joined = false;
    for (size_t k = first_open; k < open.size(); ++k) {
      Open& o = open[k];
      if (o.r.y1 < s.y - 1 || s.x0 > o.r.x1 + 1 || s.x1 < o.r.x0 - 1) continue;
      const Rect u{std::min(o.r.x0, s.x0), o.r.y0, std::max(o.r.x1, s.x1), s.y};
      if (2 * Area(u) > 3 * (o.useful + s.useful) + 2 * kSlack) continue;
      o.r = u;
      o.useful += s.useful;
      joined = true;
      break;
    }
    if (!joined) open.push_back({{s.x0, s.y, s.x1, s.y}, s.useful});
    // Rectangles that ended two rows up can take nothing more; skip them from now on.
    while (first_open < open.size() && open[first_open].r.y1 < s.y - 1) ++first_open;
  }
  out.reserve(open.size());
  for (const Open& o : open) {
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
