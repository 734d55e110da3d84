// Screen modes, colour registers, pixel drawing, saved blocks and retrace waits.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/private/display_state.h"
#include "machine/private/reset_parts.h"

namespace platform {

namespace {

// Holds the one display state that the functions below share: pixels, text cells, palette, colours
// and cursors. A mode must be set before drawing, since the mode fixes the screen size and the
// colour range. Drawing calls resolve their points and colour, write clipped pixels, record the
// changed area through the Touch functions, and leave their colour and end point for the next
// call. Presentation reads the result through GetScreen.
DisplayState g_state;

constexpr std::array<uint8_t, 16> kGreyRamp = {0,  5,  8,  11, 14, 17, 20, 24,
                                               28, 32, 36, 40, 45, 50, 56, 63};

// The five component levels (low .. high) of each of the nine hue runs of the 256-colour palette.
constexpr std::array<std::array<uint8_t, 5>, 9> kHueLevels = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// Entry i (0..23) of a hue circle from blue over magenta, red, yellow, green and cyan.
std::array<uint8_t, 3> HueEntry(const std::array<uint8_t, 5>& v, int i) {
  // One component stays at the high level and one at the low level while the third moves through
  // the five levels. With the first row, i = 2 gives {31, 0, 63} and i = 4 gives {63, 0, 63}. The
  // falling branches start at v[3] and stop at v[1], so the corner colours are not repeated.
  const uint8_t lo = v[0], hi = v[4];
  if (i <= 4) return {v[i], lo, hi};
  if (i <= 7) return {hi, lo, v[8 - i]};
  if (i <= 12) return {hi, v[i - 8], lo};
  if (i <= 15) return {v[16 - i], hi, lo};
  if (i <= 20) return {lo, hi, v[i - 16]};
  return {lo, v[24 - i], hi};
}

void LoadDefaultPalette() {
  Screen& s = g_state.screen;
  // Clearing every register first also blanks the entries that a 16-colour mode does not use and
  // the tail that the hue runs do not reach.
  for (auto& reg : s.palette) reg = {0, 0, 0};
  for (size_t n = 0; n < 16; ++n) s.palette[n] = kDefaultPalette16[n];
  if (s.mode != Mode::Mode320x200) {
    s.paletteSize = 16;
    return;
  }
  s.paletteSize = 256;
  for (size_t n = 0; n < 16; ++n) s.palette[16 + n] = {kGreyRamp[n], kGreyRamp[n], kGreyRamp[n]};
  // Nine runs of 24 entries fill 32 to 247: the last one is 32 + 8 * 24 + 23.
  for (size_t run = 0; run < kHueLevels.size(); ++run)
    for (int i = 0; i < 24; ++i)
      s.palette[32 + run * 24 + static_cast<size_t>(i)] = HueEntry(kHueLevels[run], i);
  // 248..255 stay black.
}

int Width() {
  return g_state.screen.width;
}
int Height() {
  return g_state.screen.height;
}
uint8_t* Row(int y) {
  // There is no bounds check here, so callers clip y and the column before they write. The stride
  // is the current mode's width, not a fixed one.
  return g_state.screen.pixels.data() + static_cast<ptrdiff_t>(y) * Width();
}

bool Fail(std::string_view op, std::string_view reason) {
  ReportFailure(op, reason);
  return false;
}

// Resolves the first point (graphics cursor when omitted) and the second (maybe an offset).
void ResolvePoints(std::optional<Pt> p1, Pt p2, To to, Pt& a, Pt& b) {
  // An offset counts from the resolved first point, not from the cursor: (10, 10) with offset (5,
  // -3) ends at (15, 7).
  a = p1.value_or(g_state.cursor);
  b = to == To::Offset ? Pt{a.x + p2.x, a.y + p2.y} : p2;
}

void SpanFill(int x0, int x1, int y, uint8_t colour) {
  // Clips but records no change; the caller has to report the touched area. Expects x0 <= x1, as a
  // reversed span draws nothing.
  if (y < 0 || y >= Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width() - 1);
  if (x0 > x1) return;
  std::memset(Row(y) + x0, colour, static_cast<size_t>(x1 - x0 + 1));
}

void ColumnFill(int x, int y0, int y1, uint8_t colour) {
  if (x < 0 || x >= Width()) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, Height() - 1);
  for (int y = y0; y <= y1; ++y) Row(y)[x] = colour;
}

void SetDrawState(uint8_t colour, Pt cursor) {
  // Stores the resolved colour and the unclipped end point. A following call without a first point
  // starts there, which is how a chain of offset lines joins up.
  g_state.drawingColour = colour;
  g_state.cursor = cursor;
}

}  // namespace

DisplayState& DisplayStateRef() {
  return g_state;
}

void ResetDisplay() {
  // Built in place: the state is too large for a temporary on the stack. The version keeps
  // growing, so that whoever saw the old screen sees a change.
  const uint64_t version = g_state.screen.version;
  std::destroy_at(&g_state);
  std::construct_at(&g_state);
  g_state.screen.version = version;
  SetChangeTracking(true);
  TouchAll();
}

int TextRowsOf(Mode m) {
  switch (m) {
    case Mode::Mode640x480:
      return 30;
    case Mode::Mode320x200:
    case Mode::ModeText80x25:
      return 25;
    case Mode::None:
      break;
  }
  return 0;
}

int TextColsOf(Mode m) {
  switch (m) {
    case Mode::Mode640x480:
    case Mode::ModeText80x25:
      return 80;
    case Mode::Mode320x200:
      return 40;
    case Mode::None:
      break;
  }
  return 0;
}

bool RequireGraphics(std::string_view op) {
  // Drawing functions call this before changing anything, so a refused call leaves the cursor and
  // drawing colour as they were.
  if (IsGraphicsMode(g_state.screen.mode)) return true;
  return Fail(
      op, g_state.screen.mode == Mode::None ? "no screen mode set" : "not available in text mode");
}

uint8_t ResolveDrawColour(int colour) {
  if (colour == kDefaultColour) colour = g_state.foreground;
  if (g_state.screen.mode == Mode::Mode640x480) {
    // Above 15 clamps to 15; other negative values keep their low four bits (the plane mask).
    return static_cast<uint8_t>(colour > 15 ? 15 : (colour & 15));
  }
  // Outside 640x480 the value wraps instead of clamping: 300 becomes 44.
  return static_cast<uint8_t>(colour & 0xff);
}

void RasterLine(Pt a, Pt b, uint8_t colour) {
  // Coordinates may lie far off the screen, so differences and products are formed in 64 bits
  // rather than in int.
  int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  const int64_t w = Width(), h = Height();
  const bool steep = std::llabs(y1 - y0) > std::llabs(x1 - x0);
  if (steep) {  // walk along y: swap the axes
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {  // always walk from the lower end, so a line and its reverse match
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t major_limit = steep ? h : w;
  const int64_t minor_limit = steep ? w : h;
  const int64_t dx = x1 - x0, dy = std::llabs(y1 - y0);
  const int64_t ystep = y1 >= y0 ? 1 : -1;
  // Steps before the screen's edge on the major axis are skipped, not walked. A line from (-460,
  // 0) to (20, 480) starts at step 460 and takes 21 steps instead of 481.
  const int64_t i0 = std::max<int64_t>(0, -x0);
  const int64_t i1 = std::min<int64_t>(dx, major_limit - 1 - x0);
  if (i0 > i1) return;
  // Minor offset at step i is round-half-up(i * dy / dx), kept incrementally from the first step.
  const int64_t den = 2 * std::max<int64_t>(dx, 1);
  // Starting from the exact quotient and remainder at i0 keeps a clipped line on the same pixels
  // as the unclipped one. From (0, 0) to (4, 2), den is 8 and rem starts at 4, which gives y = 0,
  // 1, 1, 2, 2.
  int64_t q = (2 * i0 * dy + dx) / den;
  int64_t rem = (2 * i0 * dy + dx) % den;
  int64_t first_x = 0, first_y = 0, last_x = -1, last_y = -1;
  bool any = false;
  for (int64_t i = i0; i <= i1; ++i) {
    const int64_t mx = x0 + i, my = y0 + ystep * q;
    // Only the minor axis still needs a test for each pixel. Steps that fall outside must still
    // advance rem and q below.
    if (my >= 0 && my < minor_limit) {
      if (steep)
        Row(static_cast<int>(mx))[my] = colour;
      else
        Row(static_cast<int>(my))[mx] = colour;
      if (!any) {
        first_x = mx;
        first_y = my;
        any = true;
      }
      last_x = mx;
      last_y = my;
    }
    rem += 2 * dy;
    // One subtraction is enough: dy never exceeds dx after the axis swap, so a step adds at most
    // den.
    if (rem >= den) {
      rem -= den;
      ++q;
    }
  }
  if (!any) return;
  if (steep) {
    std::swap(first_x, first_y);
    std::swap(last_x, last_y);
  }
  // The line moves in one direction on both axes, so the first and last drawn pixels are opposite
  // corners of its bounding box.
  TouchRect(
      static_cast<int>(std::min(first_x, last_x)), static_cast<int>(std::min(first_y, last_y)),
      static_cast<int>(std::max(first_x, last_x)), static_cast<int>(std::max(first_y, last_y)));
}

// ---- Modes, screen, colours ----

bool SetMode(Mode mode) {
  if (mode == Mode::None) return Fail("SetMode", "no such screen mode");
  Screen& s = g_state.screen;
  // Asking for the current mode changes nothing, so it neither clears the screen nor restores the
  // palette.
  if (mode == s.mode) return true;
  s.mode = mode;
  s.width = mode == Mode::Mode640x480 ? 640 : mode == Mode::Mode320x200 ? 320 : 0;
  s.height = mode == Mode::Mode640x480 ? 480 : mode == Mode::Mode320x200 ? 200 : 0;
  s.pixels.fill(0);
  s.chars.fill(' ');
  s.attrs.fill(7);
  // Reads the mode to choose 16 or 256 colours, so it has to follow the assignment of s.mode.
  LoadDefaultPalette();
  const int fg = mode == Mode::ModeText80x25 ? 7 : 15;
  g_state.foreground = fg;
  g_state.background = 0;
  g_state.drawingColour = fg;
  // The graphics cursor starts at the centre, (320, 240) in 640x480. In text mode both sizes are
  // zero, and so is the cursor.
  g_state.cursor = Pt{s.width / 2, s.height / 2};
  g_state.textRow = 1;
  g_state.textCol = 1;
  g_state.pendingWrap = false;
  SyncTextCursor();
  TouchAll();
  return true;
}

Mode CurrentMode() {
  return g_state.screen.mode;
}

bool ClearScreen() {
  Screen& s = g_state.screen;
  if (s.mode == Mode::None) return Fail("ClearScreen", "no screen mode set");
  if (s.mode == Mode::ModeText80x25) {
    s.chars.fill(' ');
    s.attrs.fill(TextAttribute());
  } else {
    // Rows are packed at the current width, so width * height bytes cover the visible picture. The
    // palette, foreground and graphics cursor are kept.
    std::memset(s.pixels.data(), 0, static_cast<size_t>(s.width * s.height));
  }
  g_state.textRow = 1;
  g_state.textCol = 1;
  g_state.pendingWrap = false;
  SyncTextCursor();
  TouchAll();
  return true;
}

bool SetForeground(int colour) {
  const Mode m = g_state.screen.mode;
  const int limit = m == Mode::Mode640x480     ? 15
                    : m == Mode::Mode320x200   ? 255
                    : m == Mode::ModeText80x25 ? 31
                                               : -1;
  if (limit < 0) return Fail("SetForeground", "no screen mode set");
  if (colour == kDefaultColour) return true;  // no value given: nothing changes
  if (colour < 0 || colour > limit) return Fail("SetForeground", "colour out of range");
  g_state.foreground = colour;
  return true;
}

int Foreground() {
  return g_state.foreground;
}

bool SetPaletteEntry(int attribute, PaletteValue value) {
  Screen& s = g_state.screen;
  if (s.mode == Mode::None) return Fail("SetPaletteEntry", "no screen mode set");
  if (attribute < 0 || attribute >= s.paletteSize)
    return Fail("SetPaletteEntry", "attribute out of range");
  // Tested after the attribute check, so a bad attribute fails even when the colour is to be kept.
  if (value == kKeepColour) return true;
  const auto v = static_cast<uint32_t>(value);
  // Red is in the low byte, then green, then blue, each 0 to 63: 16191 is 63 + 63 * 256, giving
  // {63, 63, 0}.
  const uint32_t r = v & 0xff, g = (v >> 8) & 0xff, b = (v >> 16) & 0xff;
  if ((v >> 22) != 0 || r > 63 || g > 63 || b > 63)
    return Fail("SetPaletteEntry", "palette value out of range");
  auto& reg = s.palette[static_cast<size_t>(attribute)];
  const std::array<uint8_t, 3> next = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                       static_cast<uint8_t>(b)};
  if (reg == next) return true;
  reg = next;
  TouchColour(attribute);
  return true;
}

bool ResetPalette() {
  Screen& s = g_state.screen;
  if (s.mode == Mode::None) return Fail("ResetPalette", "no screen mode set");
  const auto before = s.palette;
  LoadDefaultPalette();
  for (size_t n = 0; n < s.palette.size(); ++n) {
    // Only registers that differ from the copy taken before the reload are reported as changed.
    if (s.palette[n] != before[n]) TouchColour(static_cast<int>(n));
  }
  return true;
}

bool WaitRetrace() {
  const uint64_t rate_hz = g_state.screen.mode == Mode::Mode320x200 ? 70 : 60;
  Backend& backend = CurrentBackend();
  const uint64_t now_ns = backend.NowNs();
  // The first frame boundary k * 1e9 / rate strictly after now, rounded up to whole nanoseconds.
  const uint64_t k = now_ns * rate_hz / 1'000'000'000ULL + 1;
  // Rounding up matters. At 60 Hz the first boundary is 16,666,667 ns; cut to 16,666,666, a call
  // made at that moment would find the same boundary again and not wait for a new frame.
  const uint64_t boundary_ns = (k * 1'000'000'000ULL + rate_hz - 1) / rate_hz;
  NoteKeylessWait();
  // The deadline is already fixed, so time spent in handlers comes out of this frame's wait
  // instead of being added to it.
  SafePoint();
  backend.Wait(boundary_ns, false);
  return true;
}

// ---- Drawing ----

bool DrawLine(std::optional<Pt> p1, Pt p2, int colour, To to) {
  if (!RequireGraphics("DrawLine")) return false;
  Pt a, b;
  ResolvePoints(p1, p2, to, a, b);
  const uint8_t c = ResolveDrawColour(colour);
  RasterLine(a, b, c);
  SetDrawState(c, b);
  return true;
}

bool DrawBox(std::optional<Pt> p1, Pt p2, int colour, To to) {
  if (!RequireGraphics("DrawBox")) return false;
  Pt a, b;
  ResolvePoints(p1, p2, to, a, b);
  const uint8_t c = ResolveDrawColour(colour);
  const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const int y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // Each edge is clipped on its own, so an edge that lies off the screen is left out and not moved
  // to the border.
  SpanFill(x0, x1, y0, c);
  SpanFill(x0, x1, y1, c);
  ColumnFill(x0, y0, y1, c);
  ColumnFill(x1, y0, y1, c);
  // Small boxes are recorded whole; large ones by their edges, so the inside is not presented.
  const int64_t area = (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1);
  const int64_t perimeter =
      2 * (static_cast<int64_t>(x1) - x0 + 1) + 2 * (static_cast<int64_t>(y1) - y0);
  // A 10 by 10 box has area 100 against 4 * 38 and is recorded whole; a 20 by 20 box has 400
  // against 4 * 78 and is recorded by its edges.
  if (area <= 4 * perimeter) {
    TouchRect(x0, y0, x1, y1);
  } else {
    TouchRect(x0, y0, x1, y0);
    TouchRect(x0, y1, x1, y1);
    TouchRect(x0, y0, x0, y1);
    TouchRect(x1, y0, x1, y1);
  }
  SetDrawState(c, b);
  return true;
}

bool FillBox(std::optional<Pt> p1, Pt p2, int colour, To to) {
  if (!RequireGraphics("FillBox")) return false;
  Pt a, b;
  ResolvePoints(p1, p2, to, a, b);
  const uint8_t c = ResolveDrawColour(colour);
  const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  // Rows are clipped before the loop, so a box reaching far off the screen costs no extra passes;
  // SpanFill clips the columns.
  const int y0 = std::max(std::min(a.y, b.y), 0), y1 = std::min(std::max(a.y, b.y), Height() - 1);
  for (int y = y0; y <= y1; ++y) SpanFill(x0, x1, y, c);
  TouchRect(x0, y0, x1, y1);
  SetDrawState(c, b);
  return true;
}

bool SetPixel(int x, int y, int colour) {
  if (!RequireGraphics("SetPixel")) return false;
  const uint8_t c = ResolveDrawColour(colour);
  // A pixel set to the colour it has is no change: the cell images that are redrawn on every
  // pass of the game loop then cost nothing to present.
  if (x >= 0 && y >= 0 && x < Width() && y < Height() && Row(y)[x] != c) {
    Row(y)[x] = c;
    TouchRect(x, y, x, y);
  }
  // Runs even when the pixel is off the screen or unchanged, so the cursor follows every accepted
  // call.
  SetDrawState(c, Pt{x, y});
  return true;
}

int GetPixel(int x, int y) {
  if (!RequireGraphics("GetPixel")) return -1;
  // Stored colours are 0 to 255, so -1 cannot be mistaken for one.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return -1;
  return Row(y)[x];
}

bool SaveBlock(Pt p1, Pt p2, BlockStore& store) {
  if (!RequireGraphics("SaveBlock")) return false;
  const int w = Width(), h = Height();
  auto on = [&](Pt p) { return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h; };
  // With both corners on the screen, the row copies below need no clipping.
  if (!on(p1) || !on(p2)) return Fail("SaveBlock", "corner off the screen");
  const int x0 = std::min(p1.x, p2.x), y0 = std::min(p1.y, p2.y);
  const int bw = std::abs(p2.x - p1.x) + 1, bh = std::abs(p2.y - p1.y) + 1;
  // The size needed depends on the mode: a 19 by 19 block takes 4 + 4 * 19 * 3 = 232 bytes in
  // 640x480 and 4 + 361 = 365 in 320x200. It is only compared with the capacity; the pixels are
  // stored one byte each in both modes.
  const int64_t need = g_state.screen.mode == Mode::Mode640x480
                           ? 4 + 4 * static_cast<int64_t>(bh) * ((bw + 7) / 8)
                           : 4 + static_cast<int64_t>(bw) * bh;
  // Checked before the store is touched, so a failed save keeps the block it already held.
  if (store.capacity_bytes < need) return Fail("SaveBlock", "block store too small");
  store.width = bw;
  store.height = bh;
  store.pixels.resize(static_cast<size_t>(bw * bh));
  for (int y = 0; y < bh; ++y)
    std::memcpy(store.pixels.data() + y * bw, Row(y0 + y) + x0, static_cast<size_t>(bw));
  return true;
}

bool DrawBlock(int x, int y, const BlockStore& store) {
  if (!RequireGraphics("DrawBlock")) return false;
  if (store.width <= 0 || store.height <= 0 ||
      store.pixels.size() < static_cast<size_t>(store.width * store.height))
    return Fail("DrawBlock", "no block saved in the store");
  // Computed in 64 bits so that a large x or y cannot overflow. A block that does not fit is
  // refused whole, not clipped.
  const int64_t right = static_cast<int64_t>(x) + store.width - 1;
  const int64_t bottom = static_cast<int64_t>(y) + store.height - 1;
  if (x < 0 || y < 0 || right >= Width() || bottom >= Height())
    return Fail("DrawBlock", "block does not fit on the screen");
  const bool mask = g_state.screen.mode == Mode::Mode640x480;
  for (int r = 0; r < store.height; ++r) {
    const uint8_t* src = store.pixels.data() + r * store.width;
    uint8_t* dst = Row(y + r) + x;
    if (mask) {
      // A block saved in 320x200 may hold colours above 15; only their low four bits are kept
      // here, so 200 becomes 8.
      for (int i = 0; i < store.width; ++i) dst[i] = src[i] & 15;
    } else {
      std::memcpy(dst, src, static_cast<size_t>(store.width));
    }
  }
  TouchRect(x, y, static_cast<int>(right), static_cast<int>(bottom));
  return true;
}

Pt GraphicsCursor() {
  return g_state.cursor;
}

int DrawingColour() {
  return g_state.drawingColour;
}

// ---- Presentation ----

const Screen& GetScreen() {
  // Colour changes are resolved before the screen is handed out. The reference is to the live
  // state, not a copy, so later drawing shows through it.
  ResolveColourChanges();
  return g_state.screen;
}

}  // namespace platform
