// The browser backend's presenter: the indexed or text Screen as RGBA pixels on the canvas.
#include <algorithm>

#include "platform/render_rgb.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_glue.h"

namespace platform::web {

namespace {

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | 0xff000000u;
}

int BlinkPhase(uint64_t now_ns) {
  return static_cast<int>((now_ns / kBlinkHalfPeriodNs) % 2);
}

}  // namespace

// The canvas always holds the native picture and the page scales it (CSS, pixelated) to the
// largest whole multiple that fits, which is exact for 640x480. This is where a backend-neutral
// sharp scaler would plug in for the factors that are not whole (320x200 and the text screen at
// 4:3, small windows): render here at the canvas's size on the page (kPageLayout tells when it
// changes) instead of the native size, and let the page show it 1:1.

bool Presenter::TextBlinks(const Screen& screen) const {
  if (screen.mode != Mode::ModeText80x25) return false;
  if (screen.cursorVisible) return true;
  return std::any_of(screen.attrs.begin(), screen.attrs.end(),
                     [](uint8_t a) { return (a & 0x80) != 0; });
}

bool Presenter::PaletteChanged(const Screen& screen) const {
  const int size = std::clamp(screen.paletteSize, 1, 256);
  if (size != palette_size_seen_) return true;
  return !std::equal(screen.palette.begin(), screen.palette.begin() + size, palette_seen_.begin());
}

bool Presenter::NeedsPresent(const Screen& screen, uint64_t now_ns) const {
  if (full_pending_ || !presented_once_ || screen.version != version_seen_ ||
      screen.mode != mode_seen_ || PaletteChanged(screen)) {
    return true;
  }
  return TextBlinks(screen) && BlinkPhase(now_ns) != phase_seen_;
}

uint64_t Presenter::NextBlinkNs(uint64_t now_ns) const {
  if (!TextBlinks(GetScreen())) return UINT64_MAX;
  return (now_ns / kBlinkHalfPeriodNs + 1) * kBlinkHalfPeriodNs;
}

void Presenter::RenderGraphics(const Screen& screen, bool full) {
  rects_.clear();
  const int count = std::clamp(screen.dirtyCount, 0, Screen::kMaxDirty);
  const bool whole = full || screen.fullDirty || count == 0;
  if (whole) {
    rects_.insert(rects_.end(), {0, 0, width_, height_});
  } else {
    for (int i = 0; i < count; ++i) {
      const Rect& d = screen.dirty[static_cast<size_t>(i)];
      const int x0 = std::max(d.x0, 0), y0 = std::max(d.y0, 0);
      const int x1 = std::min(d.x1, width_ - 1), y1 = std::min(d.y1, height_ - 1);
      if (x0 <= x1 && y0 <= y1) rects_.insert(rects_.end(), {x0, y0, x1 - x0 + 1, y1 - y0 + 1});
    }
  }
  for (size_t r = 0; r + 3 < rects_.size(); r += 4) {
    const int x = rects_[r], y = rects_[r + 1], w = rects_[r + 2], h = rects_[r + 3];
    for (int row = y; row < y + h; ++row) {
      const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width_);
      for (size_t i = at + static_cast<size_t>(x); i < at + static_cast<size_t>(x + w); ++i) {
        rgba_[i] = colours_[screen.pixels[i]];
      }
    }
  }
  if (whole) rects_.clear();  // the page draws the whole picture
}

void Presenter::RenderText(const Screen& screen, uint64_t now_ns) {
  // Text changes are rare (menus, the blinking cursor): the whole screen through the renderer
  // the bench's shots use, so that both show the same pixels.
  const bool on = BlinkPhase(now_ns) == 0;
  RenderRgb(screen, RenderOptions{on, on}, rgb_.data());
  for (size_t i = 0; i < rgba_.size(); ++i) {
    rgba_[i] = Rgba(rgb_[3 * i], rgb_[3 * i + 1], rgb_[3 * i + 2]);
  }
  rects_.clear();
}

void Presenter::Present(const Screen& screen, uint64_t now_ns) {
  int width = 0, height = 0;
  NativeSize(screen, width, height);
  if (screen.mode == Mode::None) {
    width = Screen::kMaxWidth;  // no mode yet: black
    height = Screen::kMaxHeight;
  }
  bool full = full_pending_ || !presented_once_ || screen.mode != mode_seen_ || width != width_ ||
              height != height_;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Rgba(0, 0, 0));
    rgb_.resize(rgba_.size() * 3);
  }
  if (PaletteChanged(screen)) {
    const int size = std::clamp(screen.paletteSize, 1, 256);
    for (size_t i = 0; i < 256; ++i) {
      const auto& reg = static_cast<int>(i) < size ? screen.palette[i] : std::array<uint8_t, 3>{};
      palette_seen_[i] = reg;
      colours_[i] = Rgba(Expand6(reg[0]), Expand6(reg[1]), Expand6(reg[2]));
    }
    palette_size_seen_ = size;
    full = true;
  }
  if (screen.mode == Mode::ModeText80x25) {
    RenderText(screen, now_ns);
  } else if (screen.mode == Mode::None) {
    std::fill(rgba_.begin(), rgba_.end(), Rgba(0, 0, 0));
    rects_.clear();
  } else {
    RenderGraphics(screen, full);
  }
  vorkat_web_present(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_, rects_.data(),
                     static_cast<int>(rects_.size() / 4));
  full_pending_ = false;
  presented_once_ = true;
  version_seen_ = screen.version;
  mode_seen_ = screen.mode;
  phase_seen_ = BlinkPhase(now_ns);
}

}  // namespace platform::web
