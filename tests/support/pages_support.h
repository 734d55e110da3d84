// Helpers for the 320x200 page tests: a backend that sees every wait, screen snapshots, and
// read-back of 8x8 text cells from the lit pixels.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "backends/headless/png_io.h"
#include "base/font.h"
#include "machine/display.h"
#include "present/render_rgb.h"
#include "support/fake_backend.h"

namespace pages_support {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1000 * kMs;
constexpr uint64_t kFrame320_ns = kSecond / 70 + 1;

// Calls `on_wait` at the start of every wait (every presented frame and every sleep).
class FrameBackend : public testing_support::FakeBackend {
 public:
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (on_wait) on_wait();
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  std::function<void()> on_wait;
};

using Snapshot = std::shared_ptr<const platform::Screen>;

inline Snapshot Take() {
  return std::make_shared<const platform::Screen>(platform::GetScreen());
}

inline int PixelOf(const platform::Screen& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y * s.width + x)];
}

// The character (32..126, 1, 2, or one of the box characters) whose 8x8 glyph the non-zero
// pixels of the cell draw; '?' when none fits. The pixel `ignore` (if in the cell) is not
// compared.
inline char CellChar(const platform::Screen& s, int row, int col, platform::Pt ignore = {-1, -1}) {
  uint8_t bits[8] = {};
  uint8_t mask[8] = {};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int px = 8 * (col - 1) + x, py = 8 * (row - 1) + y;
      const auto bit = static_cast<uint8_t>(0x80 >> x);
      if (px == ignore.x && py == ignore.y) continue;
      mask[y] |= bit;
      if (PixelOf(s, px, py) != 0) bits[y] |= bit;
    }
  }
  for (int c = 1; c < 256; ++c) {
    bool same = true;
    for (int y = 0; y < 8 && same; ++y) same = (platform::kFont8x8[c][y] & mask[y]) == bits[y];
    if (same) return static_cast<char>(c);
  }
  return '?';
}

// The text of a whole 40-column row, trailing blanks removed.
inline std::string RowText(const platform::Screen& s, int row, platform::Pt ignore = {-1, -1}) {
  std::string text;
  for (int col = 1; col <= 40; ++col) text.push_back(CellChar(s, row, col, ignore));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// With VORKAT_SHOT_DIR set, writes the screen as <dir>/<name>.png for a look.
inline void Shot(const platform::Screen& s, const std::string& name) {
  const char* dir = std::getenv("VORKAT_SHOT_DIR");
  if (!dir) return;
  platform::bench::WritePng(std::string(dir) + "/" + name + ".png", platform::RenderRgb(s));
}

}  // namespace pages_support
