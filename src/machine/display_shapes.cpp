// Flood fill and midpoint circles and arcs of the display services.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "machine/display.h"
#include "machine/failure.h"
#include "machine/private/display_state.h"

namespace platform {

namespace {

bool Fail(std::string_view op, std::string_view reason) {
  ReportFailure(op, reason);
  return false;
}

void SetDrawState(uint8_t colour, Pt cursor) {
  DisplayState& st = DisplayStateRef();
  st.drawingColour = colour;
  st.cursor = cursor;
}

}  // namespace

bool FloodFill(int x, int y, int fill, int border) {
  if (!RequireGraphics("FloodFill")) return false;
  Screen& s = DisplayStateRef().screen;
  const int w = s.width, h = s.height;
  uint8_t* const pixels = s.pixels.data();
  auto row_ptr = [&](int row) { return pixels + row * w; };
  if (x < 0 || y < 0 || x >= w || y >= h) return true;  // a seed off the screen does nothing
  const uint8_t c = ResolveDrawColour(fill);
  const uint8_t stop = border == kDefaultColour ? c : ResolveDrawColour(border);
  SetDrawState(c, Pt{x, y});
  // Scanline fill over an explicit stack; `seen` marks painted pixels, since the region may
  // already hold pixels of the fill colour that must be crossed. It is all clear between fills:
  // each fill clears the box it marked, so that a small fill costs no screenful of clearing.
  static std::vector<uint8_t> seen;
  if (seen.size() != static_cast<size_t>(w * h)) seen.assign(static_cast<size_t>(w * h), 0);
  static std::vector<Pt> stack;
  stack.clear();
  stack.push_back({x, y});
  int bx0 = w, by0 = h, bx1 = -1, by1 = -1;
  auto open = [&](int px, int py) {
    return row_ptr(py)[px] != stop && !seen[static_cast<size_t>(py * w + px)];
  };
  while (!stack.empty()) {
    const Pt p = stack.back();
    stack.pop_back();
    if (!open(p.x, p.y)) continue;
    int l = p.x, r = p.x;
    while (l > 0 && open(l - 1, p.y)) --l;
    while (r < w - 1 && open(r + 1, p.y)) ++r;
    std::memset(row_ptr(p.y) + l, c, static_cast<size_t>(r - l + 1));
    std::memset(seen.data() + p.y * w + l, 1, static_cast<size_t>(r - l + 1));
    bx0 = std::min(bx0, l);
    bx1 = std::max(bx1, r);
    by0 = std::min(by0, p.y);
    by1 = std::max(by1, p.y);
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool in_run = false;
      for (int nx = l; nx <= r; ++nx) {
        const bool o = open(nx, ny);
        if (o && !in_run) stack.push_back({nx, ny});
        in_run = o;
      }
    }
  }
  if (bx1 < 0) return true;
  for (int row = by0; row <= by1; ++row)
    std::memset(seen.data() + row * w + bx0, 0, static_cast<size_t>(bx1 - bx0 + 1));
  TouchRect(bx0, by0, bx1, by1);
  return true;
}

namespace {

// Whether the point at (dx, dy) from the centre (screen directions) lies on the arc.
// Angles from single-precision constants (pi as 3.141593) may miss an axis point by ~1e-6.
constexpr double kAngleEps = 1e-5;

bool OnArc(double angle, double start, double end) {
  constexpr double kEps = kAngleEps;
  if (start <= end) return angle >= start - kEps && angle <= end + kEps;
  return angle >= start - kEps || angle <= end + kEps;
}

bool Ellipse(std::string_view op, int cx, int cy, int radius, int colour, double start,
             double end) {
  if (!RequireGraphics(op)) return false;
  if (radius < 0 || radius > 32767) return Fail(op, "radius out of range");
  if (!std::isfinite(start) || !std::isfinite(end)) return Fail(op, "angle out of range");
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // Angles are used within 0..2 pi; values just outside from rounding are brought back in.
  start = std::clamp(start, 0.0, kTwoPi);
  end = std::clamp(end, 0.0, kTwoPi);
  const bool full = start <= kAngleEps && end >= kTwoPi - kAngleEps;
  const uint8_t c = ResolveDrawColour(colour);
  const int64_t rx = radius;
  Screen& s = DisplayStateRef().screen;
  const int64_t ry =
      s.mode == Mode::Mode320x200 ? static_cast<int64_t>(std::lround(radius * 0.832)) : radius;
  auto plot4 = [&](int64_t px, int64_t py) {
    const int64_t xs[2] = {px, -px}, ys[2] = {py, -py};
    for (int64_t dx : xs)
      for (int64_t dy : ys) {
        if (!full) {
          double a =
              std::atan2(-static_cast<double>(dy) * static_cast<double>(rx),
                         static_cast<double>(dx) * static_cast<double>(std::max<int64_t>(ry, 1)));
          if (a < 0) a += kTwoPi;
          if (!OnArc(a, start, end) && !(a < kAngleEps && OnArc(kTwoPi, start, end))) continue;
        }
        const int64_t x = cx + dx, y = cy + dy;
        if (x >= 0 && y >= 0 && x < s.width && y < s.height)
          s.pixels[static_cast<size_t>(y * s.width + x)] = c;
      }
  };
  if (rx == ry) {  // midpoint circle, eight octants
    int64_t px = rx, py = 0, err = 1 - rx;
    while (px >= py) {
      plot4(px, py);
      plot4(py, px);
      ++py;
      if (err < 0) {
        err += 2 * py + 1;
      } else {
        --px;
        err += 2 * (py - px) + 1;
      }
    }
  } else {  // midpoint ellipse, two regions; decision values scaled by 4
    const int64_t a2 = rx * rx, b2 = ry * ry;
    int64_t px = 0, py = ry;
    int64_t sx = 0, sy = 2 * a2 * py;
    int64_t p = 4 * b2 - 4 * a2 * ry + a2;
    while (sx < sy) {
      plot4(px, py);
      ++px;
      sx += 2 * b2;
      if (p < 0) {
        p += 4 * (b2 + sx);
      } else {
        --py;
        sy -= 2 * a2;
        p += 4 * (b2 + sx - sy);
      }
    }
    p = b2 * (2 * px + 1) * (2 * px + 1) + 4 * a2 * (py - 1) * (py - 1) - 4 * a2 * b2;
    while (py >= 0) {
      plot4(px, py);
      --py;
      sy -= 2 * a2;
      if (p > 0) {
        p += 4 * (a2 - sy);
      } else {
        ++px;
        sx += 2 * b2;
        p += 4 * (a2 - sy + sx);
      }
    }
  }
  auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, 1 << 16)); };
  TouchRect(fit(cx - rx), fit(cy - ry), fit(cx + rx), fit(cy + ry));
  SetDrawState(c, Pt{cx, cy});
  return true;
}

}  // namespace

bool DrawCircle(int cx, int cy, int radius, int colour) {
  return Ellipse("DrawCircle", cx, cy, radius, colour, 0.0, 2 * std::numbers::pi);
}

bool DrawArc(int cx, int cy, int radius, int colour, double start, double end) {
  return Ellipse("DrawArc", cx, cy, radius, colour, start, end);
}

}  // namespace platform
