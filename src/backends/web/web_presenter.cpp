// The browser backend's presenter: the indexed or text Screen as RGBA pixels on the canvas, at
// the native size or scaled sharply to the canvas's size on the page where that is not a whole
// multiple.
#include <algorithm>

#include "backends/web/web_backend.h"
#include "backends/web/web_glue.h"
#include "present/render_rgb.h"

namespace platform::web {

namespace {

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | 0xff000000u;
}

}  // namespace

bool Presenter::NeedsPresent(const Screen& screen, uint64_t now_ns) const {
  return full_pending_ || !presented_once_ || tracker_.NeedsPresent(screen, now_ns);
}

uint64_t Presenter::NextBlinkNs(uint64_t now_ns) const {
  return tracker_.NextBlinkNs(GetScreen(), now_ns);
}

void Presenter::SetDisplaySize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == display_w_ && height == display_h_) return;
  display_w_ = width;
  display_h_ = height;
  full_pending_ = true;
}

void Presenter::UpdateColours(const Screen& screen) {
  const int size = std::clamp(screen.paletteSize, 1, 256);
  for (size_t i = 0; i < 256; ++i) {
    const auto& reg = static_cast<int>(i) < size ? screen.palette[i] : std::array<uint8_t, 3>{};
    colours_[i] = Rgba(Expand6(reg[0]), Expand6(reg[1]), Expand6(reg[2]));
  }
  colours_valid_ = true;
}

void Presenter::RenderGraphics(const Screen& screen, bool full) {
  // Of what the screen says may have changed (its changed and recoloured rectangles), only the
  // pixels whose colour differs from what the canvas shows.
  PresentTracker::Candidates(screen, full, candidates_);
  tracker_.CollectIndexed(screen.pixels.data(), width_, height_, colours_.data(), candidates_,
                          rects_);
  if (scaled_) return;  // scaled straight from the indexed pixels
  for (const Rect& r : rects_) {
    for (int row = r.y0; row <= r.y1; ++row) {
      const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width_);
      for (size_t i = at + static_cast<size_t>(r.x0); i <= at + static_cast<size_t>(r.x1); ++i) {
        rgba_[i] = colours_[screen.pixels[i]];
      }
    }
  }
}

void Presenter::RenderText(const Screen& screen, uint64_t now_ns, bool full) {
  // The whole screen through the renderer the bench's shots use, so that both show the same
  // pixels; what differs from the picture before gives the changed rectangles, one per row of
  // cells (joined with the rows below when they span the same columns).
  const bool on = BlinkPhase(now_ns) == 0;
  RenderRgb(screen, RenderOptions{on, on}, rgb_.data());
  text_rgba_.resize(rgba_.size());
  for (size_t i = 0; i < text_rgba_.size(); ++i)
    text_rgba_[i] = Rgba(rgb_[3 * i], rgb_[3 * i + 1], rgb_[3 * i + 2]);
  if (full) tracker_.Invalidate();
  candidates_.assign(1, Rect{0, 0, width_ - 1, height_ - 1});
  tracker_.CollectColours(text_rgba_.data(), width_, height_, candidates_, rects_);
  for (const Rect& r : rects_) {
    for (int y = r.y0; y <= r.y1; ++y) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width_);
      std::copy(text_rgba_.begin() + static_cast<ptrdiff_t>(at) + r.x0,
                text_rgba_.begin() + static_cast<ptrdiff_t>(at) + r.x1 + 1,
                rgba_.begin() + static_cast<ptrdiff_t>(at) + r.x0);
    }
  }
}

void Presenter::ScaleChanged(const Screen& screen) {
  for (Rect& r : rects_) {
    const Rect out = scaler_.OutputOf(r);
    if (!out.Empty()) {
      if (screen.mode == Mode::ModeText80x25 || screen.mode == Mode::None) {
        scaler_.Scale(rgba_.data(), width_, out, scaled_pixels_.data(), canvas_w_);
      } else {
        scaler_.Scale(screen.pixels.data(), width_, colours_.data(), out, scaled_pixels_.data(),
                      canvas_w_);
      }
    }
    r = out;  // from here on the canvas's rectangle
  }
}

void Presenter::Present(const Screen& screen, uint64_t now_ns) {
  int width = 0, height = 0;
  NativeSize(screen, width, height);
  if (screen.mode == Mode::None) {
    width = Screen::kMaxWidth;  // no mode yet: black
    height = Screen::kMaxHeight;
  }
  bool full =
      full_pending_ || !presented_once_ || screen.mode != mode_seen_ || screen.mode == Mode::None;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Rgba(0, 0, 0));
    rgb_.resize(rgba_.size() * 3);
    full = true;
  }
  // Along an axis with a whole factor (or while no size is known) the canvas keeps the native
  // size and the page enlarges it; along any other it has the size on the page, scaled to.
  const bool known = display_w_ > 0 && display_h_ > 0;
  const int canvas_w = known && display_w_ % width_ != 0 ? display_w_ : width_;
  const int canvas_h = known && display_h_ % height_ != 0 ? display_h_ : height_;
  const bool scaled = canvas_w != width_ || canvas_h != height_;
  if (scaled != scaled_ || canvas_w != canvas_w_ || canvas_h != canvas_h_) {
    scaled_ = scaled;
    canvas_w_ = canvas_w;
    canvas_h_ = canvas_h;
    if (scaled) {
      scaled_pixels_.assign(static_cast<size_t>(canvas_w) * static_cast<size_t>(canvas_h),
                            Rgba(0, 0, 0));
    } else {
      scaled_pixels_ = {};
    }
    full = true;
  }
  if (scaled && !scaler_.Matches(width_, height_, canvas_w_, canvas_h_, Scaling::Sharp)) {
    scaler_.Configure(width_, height_, canvas_w_, canvas_h_, Scaling::Sharp);
    full = true;
  }
  if (!colours_valid_ || tracker_.PaletteChanged(screen)) UpdateColours(screen);
  if (full) tracker_.Invalidate();

  if (screen.mode == Mode::ModeText80x25) {
    RenderText(screen, now_ns, full);
  } else if (screen.mode == Mode::None) {
    std::fill(rgba_.begin(), rgba_.end(), Rgba(0, 0, 0));
    rects_.assign(1, Rect{0, 0, width_ - 1, height_ - 1});
    tracker_.Invalidate();
  } else {
    RenderGraphics(screen, full);
  }
  if (scaled_) ScaleChanged(screen);
  page_rects_.clear();
  if (!full) {
    for (const Rect& r : rects_) {
      if (r.Empty()) continue;
      page_rects_.insert(page_rects_.end(), {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1});
    }
  }
  // Nothing changed on the canvas (a colour register no pixel uses): nothing to draw.
  if (full || !page_rects_.empty()) {
    const uint32_t* pixels = scaled_ ? scaled_pixels_.data() : rgba_.data();
    vorkat_web_present(reinterpret_cast<const uint8_t*>(pixels), canvas_w_, canvas_h_,
                       page_rects_.data(), static_cast<int>(page_rects_.size() / 4));
  }
  full_pending_ = false;
  presented_once_ = true;
  mode_seen_ = screen.mode;
  tracker_.Presented(screen, now_ns);
}

}  // namespace platform::web
