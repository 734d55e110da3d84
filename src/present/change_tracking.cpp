// Change tracking of the display: changed pixel rectangles, and which attributes lie where, so
// that a colour register change presents only the pixels drawn in that attribute.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "machine/private/display_state.h"

namespace platform {

namespace {

// The graphics screen is split into tiles of 8 x 8 pixels; each keeps the set of attributes
// present in it and, for the few attributes of most tiles, which of its pixels show each. A tile
// something was drawn on is marked stale, and counted again from its pixels only when a colour
// register change asks for it.
constexpr int kTileShift = 3;
constexpr int kTileSize = 1 << kTileShift;
constexpr int kMaxTileCols = (Screen::kMaxWidth + kTileSize - 1) / kTileSize;   // 80
constexpr int kMaxTileRows = (Screen::kMaxHeight + kTileSize - 1) / kTileSize;  // 60
constexpr int kMaxTiles = kMaxTileCols * kMaxTileRows;
// Runs of recoloured pixels in a row this close are looked at as one.
constexpr int kJoinGap = 8;
// When the pixels to present cover this share of the screen or more, present all of it.
constexpr int kFullShareNum = 3;
constexpr int kFullShareDen = 5;
// More recoloured rectangles than this wait for a present: present all of it.
constexpr size_t kMaxRecoloured = 16384;

using AttributeSet = std::array<uint64_t, 4>;  // bit n: attribute n

// Which pixels of a tile show which attribute, for tiles of at most kSlots attributes: bit
// (row * 8 + column) of a mask is that pixel. A busy tile (more attributes) has no masks and
// is read from its pixels when it is recoloured.
constexpr int kSlots = 8;
constexpr uint8_t kBusy = 0xff;
struct TileMasks {
  uint8_t count = 0;  // used slots, or kBusy
  std::array<uint8_t, kSlots> attribute{};
  std::array<uint64_t, kSlots> pixels{};
};

struct Tiles {
  std::array<AttributeSet, kMaxTiles> present{};        // attributes in each tile (when not stale)
  std::array<TileMasks, kMaxTiles> masks{};             // and where they lie (when not stale)
  std::array<AttributeSet, kMaxTileRows> rowPresent{};  // attributes in each row of tiles
  std::array<bool, kMaxTiles> stale{};
  bool anyStale = true;
  bool runsValid = false;  // the recoloured pixels last found (those of `runsFor`) still hold
  AttributeSet runsFor{};
  AttributeSet changed{};  // colour registers changed since the last present
};

Tiles g_tiles;
bool g_tracking = true;
bool g_presenter_finds_recoloured = false;

int TileCols(const Screen& s) {
  return (s.width + kTileSize - 1) >> kTileShift;
}
int TileRows(const Screen& s) {
  return (s.height + kTileSize - 1) >> kTileShift;
}

bool Intersects(const AttributeSet& a, const AttributeSet& b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

int Count(const AttributeSet& a) {
  return std::popcount(a[0]) + std::popcount(a[1]) + std::popcount(a[2]) + std::popcount(a[3]);
}

// Every attribute of `part` is in `whole`.
bool Contains(const AttributeSet& whole, const AttributeSet& part) {
  for (size_t i = 0; i < whole.size(); ++i) {
    if ((part[i] & ~whole[i]) != 0) return false;
  }
  return true;
}

AttributeSet Union(const AttributeSet& a, const AttributeSet& b) {
  return {a[0] | b[0], a[1] | b[1], a[2] | b[2], a[3] | b[3]};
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
  g_tiles.runsValid = false;
}

void MarkAllStale() {
  g_tiles.stale.fill(true);
  g_tiles.anyStale = true;
  g_tiles.runsValid = false;
}

bool Has(const AttributeSet& set, uint8_t a) {
  return (set[a >> 6] >> (a & 63) & 1u) != 0;
}

// Counts the attributes of every stale tile again from its pixels, and where each lies.
void RecountStaleTiles(const Screen& s) {
  if (!g_tiles.anyStale) return;
  const int cols = TileCols(s), rows = TileRows(s);
  for (int ty = 0; ty < rows; ++ty) {
    bool recounted = false;
    for (int tx = 0; tx < cols; ++tx) {
      const auto tile = static_cast<size_t>(ty * cols + tx);
      if (!g_tiles.stale[tile]) continue;
      recounted = true;
      g_tiles.stale[tile] = false;
      AttributeSet set{};
      TileMasks masks;
      int slot = 0;  // the slot of the pixel before: most pixels repeat it
      const int x0 = tx << kTileShift, y0 = ty << kTileShift;
      const int x1 = std::min(x0 + kTileSize, s.width), y1 = std::min(y0 + kTileSize, s.height);
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = s.pixels.data() + static_cast<ptrdiff_t>(y) * s.width;
        for (int x = x0; x < x1; ++x) {
          const uint8_t a = p[x];
          set[a >> 6] |= uint64_t{1} << (a & 63);
          if (masks.count == kBusy) continue;
          if (masks.count == 0 || masks.attribute[static_cast<size_t>(slot)] != a) {
            slot = 0;
            while (slot < masks.count && masks.attribute[static_cast<size_t>(slot)] != a) ++slot;
            if (slot == masks.count) {
              if (masks.count == kSlots) {
                masks.count = kBusy;
                continue;
              }
              masks.attribute[static_cast<size_t>(slot)] = a;
              masks.pixels[static_cast<size_t>(slot)] = 0;
              ++masks.count;
            }
          }
          masks.pixels[static_cast<size_t>(slot)] |= uint64_t{1}
                                                     << ((y - y0) * kTileSize + (x - x0));
        }
      }
      g_tiles.present[tile] = set;
      g_tiles.masks[tile] = masks;
    }
    if (!recounted) continue;
    AttributeSet& all = g_tiles.rowPresent[static_cast<size_t>(ty)];
    all = {};
    for (int tx = 0; tx < cols; ++tx) {
      const AttributeSet& set = g_tiles.present[static_cast<size_t>(ty * cols + tx)];
      for (size_t i = 0; i < all.size(); ++i) all[i] |= set[i];
    }
  }
  g_tiles.anyStale = false;
}

// The pixels of a (counted) tile whose attribute is in `changed`, as a mask.
uint64_t ChangedPixels(const Screen& s, int tx, int ty, size_t tile, const AttributeSet& changed) {
  const TileMasks& masks = g_tiles.masks[tile];
  uint64_t m = 0;
  if (masks.count != kBusy) {
    for (size_t i = 0; i < masks.count; ++i) {
      if (Has(changed, masks.attribute[i])) m |= masks.pixels[i];
    }
    return m;
  }
  const int x0 = tx << kTileShift, y0 = ty << kTileShift;
  const int x1 = std::min(x0 + kTileSize, s.width), y1 = std::min(y0 + kTileSize, s.height);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = s.pixels.data() + static_cast<ptrdiff_t>(y) * s.width;
    for (int x = x0; x < x1; ++x) {
      if (Has(changed, p[x])) m |= uint64_t{1} << ((y - y0) * kTileSize + (x - x0));
    }
  }
  return m;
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

// The pixels of the counted tiles that show an attribute of `changed`, as rectangles into
// `done`, and how many pixels they hold.
void FindRecoloured(const Screen& s, const AttributeSet& changed, std::vector<Rect>& done,
                    int64_t& area) {
  const int cols = TileCols(s), rows = TileRows(s);
  // The pixels that show a changed attribute, as runs along each pixel row (joined across small
  // gaps); a run with the same columns as one in the row above extends it downwards.
  static std::vector<Rect> open, next;
  static std::array<uint64_t, kMaxTileCols> row_masks;  // of the tiles in `hits`
  static std::array<int, kMaxTileCols> hits;            // the columns of tiles recoloured
  done.clear();
  open.clear();
  area = 0;
  for (int ty = 0; ty < rows; ++ty) {
    int hit_count = 0;
    if (Intersects(g_tiles.rowPresent[static_cast<size_t>(ty)], changed)) {
      const AttributeSet* row = g_tiles.present.data() + ty * cols;
      for (int tx = 0; tx < cols; ++tx) {
        if (!Intersects(row[tx], changed)) continue;
        const uint64_t m = ChangedPixels(s, tx, ty, static_cast<size_t>(ty * cols + tx), changed);
        if (m == 0) continue;
        row_masks[static_cast<size_t>(hit_count)] = m;
        hits[static_cast<size_t>(hit_count++)] = tx;
      }
    }
    const int y0 = ty << kTileShift, y1 = std::min(y0 + kTileSize, s.height) - 1;
    if (hit_count == 0) {
      done.insert(done.end(), open.begin(), open.end());
      open.clear();
      continue;
    }
    for (int y = y0; y <= y1; ++y) {
      next.clear();
      const int shift = (y - y0) * kTileSize;
      size_t above = 0;  // the next run of the row above that this row's runs may continue
      Rect run{0, y, -1, y};
      auto finish = [&] {
        area += RectArea(run);
        while (above < open.size() && open[above].x0 < run.x0) done.push_back(open[above++]);
        if (above < open.size() && open[above].x0 == run.x0 && open[above].x1 == run.x1)
          run.y0 = open[above++].y0;
        next.push_back(run);
      };
      for (int i = 0; i < hit_count; ++i) {
        const auto bits = static_cast<uint8_t>(row_masks[static_cast<size_t>(i)] >> shift);
        if (bits == 0) continue;
        const int left = hits[static_cast<size_t>(i)] << kTileShift;
        const int x0 = left + std::countr_zero(bits), x1 = left + std::bit_width(bits) - 1;
        if (run.x1 >= run.x0 && x0 <= run.x1 + 1 + kJoinGap) {
          run.x1 = x1;
          continue;
        }
        if (run.x1 >= run.x0) finish();
        run = Rect{x0, y, x1, y};
      }
      if (run.x1 >= run.x0) finish();
      done.insert(done.end(), open.begin() + static_cast<ptrdiff_t>(above), open.end());
      std::swap(open, next);
    }
  }
  done.insert(done.end(), open.begin(), open.end());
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
  Screen& s = DisplayStateRef().screen;
  // Nothing drawn yet: the presenter finds the pixels itself. The changes wait here in case a
  // drawing comes before the present (which clears them).
  if (g_presenter_finds_recoloured && IsGraphicsMode(s.mode) && !s.fullDirty && s.dirtyCount == 0)
    return;
  const AttributeSet changed = g_tiles.changed;
  g_tiles.changed = {};
  if (s.fullDirty) return;  // everything is presented anyway
  if (!IsGraphicsMode(s.mode)) {
    // The text screen has no pixels of its own here: its backends redraw it whole.
    s.fullDirty = true;
    s.dirtyCount = 0;
    s.recoloured.clear();
    return;
  }
  // A colour cycling over a still picture changes some of the same few registers on every
  // frame: the pixels found for a few more registers than these serve again (the presenter
  // compares each pixel anyway), until something is drawn.
  static std::vector<Rect> done;
  static int64_t area = 0;
  const int wanted = Count(changed);
  const bool cover = g_tiles.runsValid && !g_tiles.anyStale && Contains(g_tiles.runsFor, changed);
  if (!cover || Count(g_tiles.runsFor) > 2 * wanted) {
    AttributeSet look_for = changed;
    if (g_tiles.runsValid && !g_tiles.anyStale) {
      const AttributeSet both = Union(g_tiles.runsFor, changed);
      if (Count(both) <= 2 * wanted) look_for = both;
    }
    RecountStaleTiles(s);
    FindRecoloured(s, look_for, done, area);
    g_tiles.runsFor = look_for;
    g_tiles.runsValid = true;
  }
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

void SetPresenterFindsRecoloured(bool on) {
  g_presenter_finds_recoloured = on;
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
