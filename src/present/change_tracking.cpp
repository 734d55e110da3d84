// Change tracking of the display: changed pixel rectangles, and which attributes lie where, so
// that a colour register change presents only the pixels drawn in that attribute.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "machine/private/display_state.h"

namespace platform {

namespace {

// The graphics screen is split into tiles of 8 x 8 pixels; each keeps the set of attributes
// present in it. A tile something was drawn on is marked stale, and its set is counted again
// from its pixels only when a colour register change asks for it.
constexpr int kTileShift = 3;
constexpr int kTileSize = 1 << kTileShift;
constexpr int kMaxTileCols = (Screen::kMaxWidth + kTileSize - 1) / kTileSize;   // 80
constexpr int kMaxTileRows = (Screen::kMaxHeight + kTileSize - 1) / kTileSize;  // 60
constexpr int kMaxTiles = kMaxTileCols * kMaxTileRows;
// When the tiles to present cover this share of the screen or more, present all of it.
constexpr int kFullShareNum = 3;
constexpr int kFullShareDen = 5;
// More recoloured rectangles than this wait for a present: present all of it.
constexpr size_t kMaxRecoloured = 16384;

using AttributeSet = std::array<uint64_t, 4>;  // bit n: attribute n

struct Tiles {
  std::array<AttributeSet, kMaxTiles> present{};  // attributes in each tile (when not stale)
  std::array<bool, kMaxTiles> stale{};
  bool anyStale = true;
  AttributeSet changed{};  // colour registers changed since the last present
};

Tiles g_tiles;
bool g_tracking = true;

int TileCols(const Screen& s) {
  return (s.width + kTileSize - 1) >> kTileShift;
}
int TileRows(const Screen& s) {
  return (s.height + kTileSize - 1) >> kTileShift;
}

bool Intersects(const AttributeSet& a, const AttributeSet& b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

bool IsEmpty(const AttributeSet& a) {
  return (a[0] | a[1] | a[2] | a[3]) == 0;
}

void MarkStale(const Screen& s, int x0, int y0, int x1, int y1) {
  const int cols = TileCols(s);
  const int tx0 = x0 >> kTileShift, tx1 = x1 >> kTileShift;
  for (int ty = y0 >> kTileShift; ty <= y1 >> kTileShift; ++ty) {
    bool* row = g_tiles.stale.data() + ty * cols;
    for (int tx = tx0; tx <= tx1; ++tx) row[tx] = true;
  }
  g_tiles.anyStale = true;
}

void MarkAllStale() {
  g_tiles.stale.fill(true);
  g_tiles.anyStale = true;
}

// Counts the attributes of every stale tile again from its pixels.
void RecountStaleTiles(const Screen& s) {
  if (!g_tiles.anyStale) return;
  const int cols = TileCols(s), rows = TileRows(s);
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < cols; ++tx) {
      const auto tile = static_cast<size_t>(ty * cols + tx);
      if (!g_tiles.stale[tile]) continue;
      g_tiles.stale[tile] = false;
      AttributeSet set{};
      const int x0 = tx << kTileShift, y0 = ty << kTileShift;
      const int x1 = std::min(x0 + kTileSize, s.width), y1 = std::min(y0 + kTileSize, s.height);
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = s.pixels.data() + static_cast<ptrdiff_t>(y) * s.width;
        for (int x = x0; x < x1; ++x) set[p[x] >> 6] |= uint64_t{1} << (p[x] & 63);
      }
      g_tiles.present[tile] = set;
    }
  }
  g_tiles.anyStale = false;
}

int64_t RectArea(const Rect& r) {
  return static_cast<int64_t>(r.x1 - r.x0 + 1) * static_cast<int64_t>(r.y1 - r.y0 + 1);
}

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool Inside(const Rect& r, const Rect& d) {
  return r.x0 >= d.x0 && r.x1 <= d.x1 && r.y0 >= d.y0 && r.y1 <= d.y1;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Adds a clipped, non-empty rectangle to the changed list (at most kMaxDirty, merged).
void AddDirty(Screen& s, const Rect& r) {
  if (s.fullDirty) return;
  // Most calls touch the same place as the one before or a place near it (a cell image drawn
  // pixel by pixel, with gaps): grow that rectangle at once.
  static int last = 0;
  const int count = s.dirtyCount;
  Rect* const dirty = s.dirty.data();
  if (last < count) {
    Rect& d = dirty[last];
    constexpr int kNear = kTileSize;
    if (r.x0 >= d.x0 - kNear && r.x1 <= d.x1 + kNear && r.y0 >= d.y0 - kNear &&
        r.y1 <= d.y1 + kNear) {
      d = Union(d, r);
      return;
    }
  }
  // Drawn again where something was drawn before, or over a rectangle enough to share it.
  for (int i = 0; i < count; ++i) {
    if (!Overlap(r, dirty[i])) continue;
    if (Inside(r, dirty[i]) || RectArea(Union(dirty[i], r)) <= RectArea(dirty[i]) + RectArea(r)) {
      last = i;
      dirty[i] = Union(dirty[i], r);
      return;
    }
  }
  if (count < Screen::kMaxDirty) {
    last = count;
    dirty[s.dirtyCount++] = r;
    return;
  }
  // Full: merge into the one that grows least.
  int best = 0;
  int64_t best_growth = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t growth = RectArea(Union(dirty[i], r)) - RectArea(dirty[i]);
    if (i == 0 || growth < best_growth) {
      best = i;
      best_growth = growth;
    }
  }
  last = best;
  dirty[best] = Union(dirty[best], r);
}

}  // namespace

void TouchAll() {
  Screen& s = DisplayStateRef().screen;
  ++s.version;
  s.fullDirty = true;
  s.dirtyCount = 0;
  s.recoloured.clear();
  if (g_tracking) MarkAllStale();
}

void TouchRect(int x0, int y0, int x1, int y1) {
  Screen& s = DisplayStateRef().screen;
  const Rect r{std::max(x0, 0), std::max(y0, 0), std::min(x1, s.width - 1),
               std::min(y1, s.height - 1)};
  if (r.Empty()) return;
  ++s.version;
  if (!g_tracking) return;
  MarkStale(s, r.x0, r.y0, r.x1, r.y1);
  AddDirty(s, r);
}

void TouchColour(int attribute) {
  Screen& s = DisplayStateRef().screen;
  ++s.version;
  if (!g_tracking) return;
  const auto a = static_cast<unsigned>(attribute) & 255u;
  g_tiles.changed[a >> 6] |= uint64_t{1} << (a & 63);
}

void ResolveColourChanges() {
  if (IsEmpty(g_tiles.changed)) return;
  const AttributeSet changed = g_tiles.changed;
  g_tiles.changed = {};
  Screen& s = DisplayStateRef().screen;
  if (s.fullDirty) return;  // everything is presented anyway
  if (!IsGraphicsMode(s.mode)) {
    // The text screen has no pixels of its own here: its backends redraw it whole.
    s.fullDirty = true;
    s.dirtyCount = 0;
    s.recoloured.clear();
    return;
  }
  RecountStaleTiles(s);
  const int cols = TileCols(s), rows = TileRows(s);
  // The tiles that show a changed attribute, as runs along each row of tiles; a run with the
  // same columns as one in the row above extends it downwards.
  static std::vector<Rect> done, open, next;
  done.clear();
  open.clear();
  int64_t area = 0;
  for (int ty = 0; ty < rows; ++ty) {
    next.clear();
    const int y0 = ty << kTileShift, y1 = std::min(y0 + kTileSize, s.height) - 1;
    const AttributeSet* row = g_tiles.present.data() + ty * cols;
    for (int tx = 0; tx < cols;) {
      if (!Intersects(row[tx], changed)) {
        ++tx;
        continue;
      }
      const int first = tx;
      while (tx < cols && Intersects(row[tx], changed)) ++tx;
      Rect run{first << kTileShift, y0, std::min(tx << kTileShift, s.width) - 1, y1};
      area += RectArea(run);
      const auto above = std::find_if(open.begin(), open.end(), [&](const Rect& r) {
        return r.x0 == run.x0 && r.x1 == run.x1;
      });
      if (above != open.end()) {
        run.y0 = above->y0;
        *above = open.back();  // the order of the open runs does not matter
        open.pop_back();
      }
      next.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::swap(open, next);
  }
  done.insert(done.end(), open.begin(), open.end());
  // Most of the screen: all of it. Otherwise the tiles' runs, however many, for the presenter
  // to compare pixel by pixel.
  if (area * kFullShareDen >= static_cast<int64_t>(s.width) * s.height * kFullShareNum) {
    s.fullDirty = true;
    s.dirtyCount = 0;
    s.recoloured.clear();
    return;
  }
  s.recoloured.insert(s.recoloured.end(), done.begin(), done.end());
  // Recolourings that nobody presents (a hidden window) must not pile up.
  if (s.recoloured.size() > kMaxRecoloured) {
    s.fullDirty = true;
    s.dirtyCount = 0;
    s.recoloured.clear();
  }
}

void SetChangeTracking(bool on) {
  if (on == g_tracking) return;
  g_tracking = on;
  g_tiles.changed = {};
  // Whatever happened meanwhile is unknown: everything counts as changed.
  Screen& s = DisplayStateRef().screen;
  s.fullDirty = true;
  s.dirtyCount = 0;
  s.recoloured.clear();
  MarkAllStale();
}

void MarkPresented() {
  Screen& s = DisplayStateRef().screen;
  s.fullDirty = false;
  s.dirtyCount = 0;
  s.recoloured.clear();
  g_tiles.changed = {};
}

}  // namespace platform
