// Presents the Screen in the SDL window surface: 4:3 scaling (sharp or nearest) of changed parts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/sdl_backend.h"
#include "base/atomic_file.h"
#include "present/render_rgb.h"
#include "present/shared.h"
#include "present/text_cell.h"

namespace platform::sdl {

namespace {

// The 4:3 area is built from this size in UpdateSurface, and SourceSize also uses it for the black
// picture shown before any mode is set.
constexpr int kAreaWidth = 640;  // the picture is always shown as a multiple of 640x480
constexpr int kAreaHeight = 480;
constexpr int kCellWidth = kTextCellWidth;
constexpr int kCellHeight = kTextCellHeight;
constexpr int kTextWidth = kTextPixelWidth;
constexpr int kTextHeight = kTextPixelHeight;
// RenderText builds its cell keys from bits 0 to 17 only, so no real cell can equal this value and
// a cell holding it is drawn at the next pass.
constexpr uint32_t kNoCell = 0xffffffffu;
// Rectangle lists of a colour cycling whose window rectangles are kept.
constexpr size_t kMaxKeptUpdates = 64;

// The picture's native size; before any mode, the black area's.
void SourceSize(const Screen& screen, int& width, int& height) {
  if (screen.mode == Mode::None) {
    width = kAreaWidth;
    height = kAreaHeight;
    return;
  }
  NativeSize(screen, width, height);
  // The text picture is drawn into text_pixels_ and not read from screen.pixels, so the limits
  // below, which are those of screen.pixels, do not apply to it.
  if (screen.mode == Mode::ModeText80x25) return;
  width = std::clamp(width, 1, Screen::kMaxWidth);  // never beyond the pixels there are
  height = std::clamp(height, 1, Screen::kMaxHeight);
}

// Cursor positions count from 1. A position outside the text screen counts as hidden, which keeps
// the cell index that RenderText derives from it in range.
bool CursorShown(const Screen& screen) {
  return screen.cursorVisible && screen.cursorRow >= 1 && screen.cursorRow <= Screen::kTextRows &&
         screen.cursorCol >= 1 && screen.cursorCol <= Screen::kTextCols;
}

// The caller keeps x and y inside the surface and holds any lock it needs. The 16 and 32-bit cases
// copy with memcpy, so the pixel address needs no alignment; the 3-byte case puts the first byte
// lowest, so bytes 11 22 33 (hex) give 0x332211.
uint32_t ReadPixel(const SDL_Surface* surface, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) +
                     static_cast<ptrdiff_t>(y) * surface->pitch +
                     x * surface->format->BytesPerPixel;
  switch (surface->format->BytesPerPixel) {
    case 1:
      return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case 3:
      return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default: {
      uint32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

}  // namespace

// Present clears full_pending_ only when it succeeds, so a failed present keeps asking for
// another. The Wayland check covers a picture that was held back because the compositor still had
// all the buffers: it must go out even if the screen does not change again.
bool Presenter::NeedsPresent(const Screen& screen, uint64_t now_ns) const {
  return full_pending_ || !presented_once_ || (wayland_ && wayland_->Pending()) ||
         tracker_.NeedsPresent(screen, now_ns);
}

uint64_t Presenter::NextBlinkNs(const Screen& screen, uint64_t now_ns) const {
  return tracker_.NextBlinkNs(screen, now_ns);
}

// Limits the picture to the top left part of the surface; a size of 0 or less means the whole
// surface. Clearing surface_ makes the comparison in UpdateSurface fail, so the area is worked out
// again at the next present.
void Presenter::SetShownSize(int width, int height) {
  if (width == shown_w_ && height == shown_h_) return;
  shown_w_ = width;
  shown_h_ = height;
  surface_ = nullptr;  // lay out again
  full_pending_ = true;
}

// The error text belongs to x11_, so it is printed before the reset. surface_ came from x11_ too
// and must not be used after it is gone; clearing it also forces a new layout on SDL's surface.
void Presenter::DropX11Surface() {
  if (x11_verbose_) {
    std::fprintf(stderr,
                 "vorkat: the window's own X11 shared-memory image failed (%s): SDL's "
                 "window surface from now on\n",
                 x11_->Error().c_str());
  }
  x11_.reset();
  tracker_.JoinForRowPieces(false);
  surface_ = nullptr;
  full_pending_ = true;
}

// Picks the surface to draw into and derives from it the area, the borders and the way pixels are
// written. Present calls it first because the later steps use surface_, area_w_, area_h_ and
// direct_. On false there is nothing to draw into, and a full present stays pending.
bool Presenter::UpdateSurface() {
  SDL_Surface* surface = nullptr;
  if (wayland_) {
    surface = wayland_->Get();
  } else if (x11_) {
    surface = x11_->Get();
    // Only a null surface with an error text gives up the X11 path. Null without one just means no
    // surface this time, and x11_ is kept for the next call.
    if (!surface && !x11_->Error().empty()) {
      DropX11Surface();
      surface = SDL_GetWindowSurface(window_);
    }
  } else {
    surface = SDL_GetWindowSurface(window_);
  }
  if (!surface || surface->w <= 0 || surface->h <= 0) {
    surface_ = nullptr;
    full_pending_ = true;
    return false;
  }
  // The shown size may be ahead of the surface, so the smaller of the two is used and drawing
  // stays within the pixels that exist.
  const int w = shown_w_ > 0 ? std::min(shown_w_, surface->w) : surface->w;
  const int h = shown_h_ > 0 ? std::min(shown_h_, surface->h) : surface->h;
  // The same surface at the same size keeps its layout, colours and buffer, so an ordinary present
  // goes no further than this.
  if (surface == surface_ && w == surface_w_ && h == surface_h_) return true;
  surface_ = surface;
  surface_w_ = w;
  surface_h_ = h;
  // The largest whole multiple of 640x480 that fits; below 1x the largest 4:3 area.
  const int k = std::min(surface_w_ / kAreaWidth, surface_h_ / kAreaHeight);
  // A 1920x1080 surface gives k = min(3, 2) = 2: an area of 1280x960 at x 320, y 60.
  if (k >= 1) {
    area_w_ = kAreaWidth * k;
    area_h_ = kAreaHeight * k;
  } else {
    // A 500x300 surface gives k = 0, so the width is min(500, 300 * 4 / 3) = 400 and the height
    // 300.
    area_w_ = std::min(surface_w_, surface_h_ * 4 / 3);
    area_h_ = area_w_ * 3 / 4;
  }
  // Integer division can reach 0 on a tiny surface: 1x1 gives a width of 1 and a height of 1 * 3 /
  // 4 = 0. The scaler and the buffer need at least one pixel each way.
  area_w_ = std::max(area_w_, 1);
  area_h_ = std::max(area_h_, 1);
  area_x_ = (surface_w_ - area_w_) / 2;
  area_y_ = (surface_h_ - area_h_) / 2;
  // Pixels of 8-bit channels in 32 bits are written directly; other formats through a buffer.
  const SDL_PixelFormat* f = surface->format;
  // A loss of 0 means the channel keeps all 8 bits, and a shift divisible by 8 puts it on a byte
  // boundary. The pitch must divide by 4 because direct drawing steps through rows in uint32_t
  // units.
  direct_ = f->BytesPerPixel == 4 && surface->pitch % 4 == 0 && f->Rloss == 0 && f->Gloss == 0 &&
            f->Bloss == 0 && f->Rshift % 8 == 0 && f->Gshift % 8 == 0 && f->Bshift % 8 == 0;
  if (!direct_) buffer_.assign(static_cast<size_t>(area_w_) * static_cast<size_t>(area_h_), 0);
  colours_valid_ = false;  // the pixel format may have changed
  full_pending_ = true;
  return true;
}

// Must follow UpdateSurface, which sets the area, and come before Present works out whether it
// draws in full: a new scaling makes everything already shown stale.
void Presenter::UpdateLayout(int source_width, int source_height) {
  if (scaler_.Matches(source_width, source_height, area_w_, area_h_, scaling_)) return;
  scaler_.Configure(source_width, source_height, area_w_, area_h_, scaling_);
  full_pending_ = true;
}

// Rebuilds the table from palette index to output pixel and marks in recoloured_ the indices whose
// output really changed. Without a valid earlier table nothing is marked; UpdateSurface, which
// drops the table, also asks for a full present, so the marks are not needed then.
void Presenter::UpdateColours(const Screen& screen, bool& palette_changed) {
  palette_changed = !colours_valid_ || tracker_.PaletteChanged(screen);
  recoloured_.fill(false);
  if (!palette_changed) return;
  const std::array<uint32_t, 256> before = colours_;
  const bool compare = colours_valid_;
  const int size = std::clamp(screen.paletteSize, 1, 256);
  for (int i = 0; i < 256; ++i) {
    // Indices past the palette's size get registers of zero instead of whatever the palette array
    // holds there.
    const auto& reg = i < size ? screen.palette[static_cast<size_t>(i)] : std::array<uint8_t, 3>{};
    const uint8_t r = Expand6(reg[0]), g = Expand6(reg[1]), b = Expand6(reg[2]);
    // Direct drawing needs the surface's own format. Otherwise the table is XRGB8888, which
    // ScaleRect converts after scaling.
    colours_[static_cast<size_t>(i)] =
        direct_ ? SDL_MapRGB(surface_->format, r, g, b) : uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }
  if (compare) {
    for (size_t i = 0; i < 256; ++i) recoloured_[i] = colours_[i] != before[i];
  }
  colours_valid_ = true;
}

void Presenter::CollectGraphicsRects(const Screen& screen, bool full) {
  PresentTracker::Candidates(screen, full, candidates_);
  rects_.clear();
  for (const Rect& c : candidates_) rects_.push_back({c.x0, c.y0, c.x1, c.y1});
}

// rects_ is both input and output: it goes in as the areas that may have changed and comes back,
// through CountChanged, as those the tracker found to differ. Corners are inclusive source pixels.
void Presenter::KeepChanged(const uint8_t* source, int width, int height) {
  candidates_.clear();
  for (const SourceRect& r : rects_) candidates_.push_back({r.x0, r.y0, r.x1, r.y1});
  tracker_.CollectIndexed(source, width, height, colours_.data(), candidates_, changed_);
  CountChanged(width, height);
}

// Used when nothing was drawn since the last present: it needs no candidates, only the marks
// UpdateColours left in recoloured_.
void Presenter::KeepRecoloured(const uint8_t* source, int width, int height) {
  tracker_.CollectRecoloured(source, width, height, colours_.data(), recoloured_, changed_);
  CountChanged(width, height);
}

void Presenter::CountChanged(int width, int height) {
  rects_.clear();
  for (const Rect& r : changed_) rects_.push_back({r.x0, r.y0, r.x1, r.y1});
  const uint64_t source_pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Turns changed source pixels into window pixels. With a 320x200 source in a 1280x960 area, 100
  // changed pixels count as 100 * 1228800 / 64000 = 1920. Multiplying first keeps the fraction of
  // 19.2 per pixel.
  last_changed_ = tracker_.ChangedPixels() * static_cast<uint64_t>(area_w_) *
                  static_cast<uint64_t>(area_h_) / std::max<uint64_t>(source_pixels, 1);
}

// Paints each recoloured index as flat rectangles instead of scaling again. That holds only while
// every output pixel shows a single index, hence no blending, and only for surfaces written as
// uint32_t. On false nothing has been drawn and Present scales rects_ itself.
bool Presenter::FillRecoloured() {
  // (Without a list id the tracker compared pixels and knows no runs of indices.)
  if (!direct_ || scaler_.Blends() || tracker_.LastListId() == 0) return false;
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface_->pixels) +
                                             static_cast<ptrdiff_t>(area_y_) * surface_->pitch) +
                 area_x_;
  const ptrdiff_t pitch = surface_->pitch / 4;
  const FillKey key{tracker_.RunsId(), area_x_, area_y_, area_w_, area_h_};
  // The kept rectangles depend on the tracker's runs and on the area's place and size. When one of
  // these changes, both caches are dropped together, since kept_updates_ holds window coordinates.
  if (!(key == fill_key_)) {
    fill_key_ = key;
    index_out_valid_.fill(false);
    kept_updates_.clear();
    kept_updates_next_ = 0;
  }
  for (size_t i = 0; i < recoloured_.size(); ++i) {
    if (!recoloured_[i]) continue;
    std::vector<Rect>& outs = index_out_[i];
    // Output rectangles are worked out the first time an index changes colour, then reused for as
    // long as the key stays the same. Cycling a few colours therefore never pays for the other
    // indices.
    if (!index_out_valid_[i]) {
      outs.clear();
      for (const Rect& r : tracker_.RectsOf(static_cast<uint8_t>(i))) {
        const Rect out = scaler_.OutputOf(r);
        if (!out.Empty()) outs.push_back(out);
      }
      index_out_valid_[i] = true;
    }
    const uint32_t colour = colours_[i];
    for (const Rect& out : outs) {
      uint32_t* row = origin + out.y0 * pitch + out.x0;
      // Corners are inclusive, so x 4 to 7 is 7 - 4 + 1 = 4 pixels.
      const auto count = static_cast<size_t>(out.x1 - out.x0 + 1);
      for (int y = out.y0; y <= out.y1; ++y, row += pitch) std::fill_n(row, count, colour);
    }
  }
  // What a scaling of the changed rectangles would have pushed, kept for a list that comes again.
  const uint64_t list_id = tracker_.LastListId();
  for (const KeptUpdates& k : kept_updates_) {
    if (k.list_id != list_id) continue;
    updates_ = k.updates;
    return true;
  }
  // First time for this list: updates_ is still empty here because Present cleared it, so what
  // gets kept is exactly this list's rectangles.
  for (const SourceRect& rect : rects_) {
    const Rect out = scaler_.OutputOf(Rect{rect.x0, rect.y0, rect.x1, rect.y1});
    if (out.Empty()) continue;
    updates_.push_back(
        {area_x_ + out.x0, area_y_ + out.y0, out.x1 - out.x0 + 1, out.y1 - out.y0 + 1});
  }
  if (kept_updates_.size() < kMaxKeptUpdates) {
    kept_updates_.push_back({list_id, updates_});
  } else {
    // Once 64 lists are kept, new ones overwrite slots 0, 1, 2 and so on in turn, which bounds the
    // memory.
    kept_updates_[kept_updates_next_] = {list_id, updates_};
    kept_updates_next_ = (kept_updates_next_ + 1) % kMaxKeptUpdates;
  }
  return true;
}

// Writes palette indices, not colours, into text_pixels_. The attribute's low four bits are the
// foreground and bits 4 to 6 the background; bit 7 is the blink flag, which RenderText has already
// turned into visible. So 0x9e is foreground 14 on background 1, blinking.
void Presenter::RenderCell(const Screen& screen, int row, int col, bool visible, bool cursor) {
  const size_t cell = static_cast<size_t>(row * Screen::kTextCols + col);
  const uint8_t ch = screen.chars[cell];
  const uint8_t attr = screen.attrs[cell];
  const uint8_t fg = attr & 0x0f;
  const uint8_t bg = (attr >> 4) & 0x07;
  uint8_t* out = text_pixels_.data() + static_cast<size_t>(row * kCellHeight) * kTextWidth +
                 static_cast<size_t>(col * kCellWidth);
  for (int y = 0; y < kCellHeight; ++y, out += kTextWidth) {
    const uint16_t line = TextCellLine(ch, y, visible, cursor);
    // The leftmost pixel is bit 8: x 0 tests 0x100 and x 3 tests 0x020.
    for (int x = 0; x < kCellWidth; ++x) out[x] = (line & (0x100 >> x)) ? fg : bg;
  }
}

// Redraws only cells whose look differs from the key kept for them, and leaves the touched areas
// in rects_ for KeepChanged to narrow down.
void Presenter::RenderText(const Screen& screen, uint64_t now_ns, bool full) {
  rects_.clear();
  if (text_pixels_.empty()) {
    text_pixels_.assign(static_cast<size_t>(kTextWidth) * kTextHeight, 0);
    cell_keys_.assign(static_cast<size_t>(Screen::kTextCols) * Screen::kTextRows, kNoCell);
  }
  const bool phase_on = BlinkPhase(now_ns) == 0;
  const bool cursor_shown = CursorShown(screen);
  // Row 1, column 1 is cell 0. The -1 of a hidden cursor matches no cell.
  const int cursor_cell =
      cursor_shown ? (screen.cursorRow - 1) * Screen::kTextCols + screen.cursorCol - 1 : -1;
  for (int row = 0; row < Screen::kTextRows; ++row) {
    int first = -1, last = -1;
    for (int col = 0; col < Screen::kTextCols; ++col) {
      const int cell = row * Screen::kTextCols + col;
      const uint8_t attr = screen.attrs[static_cast<size_t>(cell)];
      const bool blinks = (attr & 0x80) != 0;
      const bool visible = !blinks || phase_on;
      const bool cursor = cell == cursor_cell && phase_on;
      // The key holds everything that decides a cell's look: character in bits 0 to 7, attribute
      // in 8 to 15, visible in 16, cursor in 17. A steady 'A' (0x41) with attribute 0x07 and no
      // cursor gives 0x10741. A change of blink phase flips bit 16 or 17, so blinking cells redraw
      // although the screen's contents did not change.
      const uint32_t key = screen.chars[static_cast<size_t>(cell)] | (uint32_t{attr} << 8) |
                           (uint32_t{visible} << 16) | (uint32_t{cursor} << 17);
      uint32_t& seen = cell_keys_[static_cast<size_t>(cell)];
      if (!full && seen == key) continue;
      seen = key;
      RenderCell(screen, row, col, visible, cursor);
      if (first < 0) first = col;
      last = col;
    }
    if (first < 0) continue;
    // One span runs from the first to the last redrawn cell of the row, including untouched cells
    // between them.
    SourceRect r{first * kCellWidth, row * kCellHeight, (last + 1) * kCellWidth - 1,
                 (row + 1) * kCellHeight - 1};
    if (!rects_.empty() && rects_.back().x0 == r.x0 && rects_.back().x1 == r.x1 &&
        rects_.back().y1 + 1 == r.y0) {
      rects_.back().y1 = r.y1;  // same columns as the row above: one rectangle
    } else {
      rects_.push_back(r);
    }
  }
}

// Scales one source rectangle into the area and records the window rectangle it covered in
// updates_, which Present later pushes. The surface must be locked if it needs locking.
void Presenter::ScaleRect(const uint8_t* source, int stride, const SourceRect& rect) {
  const Rect out = scaler_.OutputOf(Rect{rect.x0, rect.y0, rect.x1, rect.y1});
  if (out.Empty()) return;
  const int w = out.x1 - out.x0 + 1, h = out.y1 - out.y0 + 1;
  uint8_t* origin = static_cast<uint8_t*>(surface_->pixels) +
                    static_cast<ptrdiff_t>(area_y_) * surface_->pitch +
                    area_x_ * surface_->format->BytesPerPixel;
  if (direct_) {
    scaler_.Scale(source, stride, colours_.data(), out, reinterpret_cast<uint32_t*>(origin),
                  surface_->pitch / 4);
  } else {
    // Scaled as XRGB8888 into the buffer, then converted into the surface's format.
    scaler_.Scale(source, stride, colours_.data(), out, buffer_.data(), area_w_);
    // The buffer covers the whole area with area_w_ pixels a row, so the same output coordinates
    // serve for it and for the surface.
    const uint32_t* from = buffer_.data() + static_cast<ptrdiff_t>(out.y0) * area_w_ + out.x0;
    uint8_t* to = origin + static_cast<ptrdiff_t>(out.y0) * surface_->pitch +
                  out.x0 * surface_->format->BytesPerPixel;
    // RGB888 is SDL's older name for XRGB8888, four bytes a pixel, hence a source pitch of area_w_
    // * 4.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, from, area_w_ * 4, surface_->format->format, to,
                      surface_->pitch);
  }
  updates_.push_back({area_x_ + out.x0, area_y_ + out.y0, w, h});
}

// Needed only on a full present, as scaled rectangles stay inside the area. For a 1280x960 area in
// 1920x1080 the top and bottom bars are 1920x60 and the side bars 320x960; bars of no size are
// skipped.
void Presenter::FillBorders() {
  const uint32_t black = SDL_MapRGB(surface_->format, 0, 0, 0);
  const SDL_Rect bars[4] = {
      {0, 0, surface_w_, area_y_},                                           // top
      {0, area_y_ + area_h_, surface_w_, surface_h_ - area_y_ - area_h_},    // bottom
      {0, area_y_, area_x_, area_h_},                                        // left
      {area_x_ + area_w_, area_y_, surface_w_ - area_x_ - area_w_, area_h_}  // right
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface_, &bar, black);
  }
}

// Runs surface, layout and colours in that order, since each relies on the one before and the
// first two can set full_pending_, which is read right after. Then the changed source rectangles
// are found and scaled, and the window is told of updates_. False means that the picture was not
// pushed.
bool Presenter::Present(const Screen& screen, uint64_t now_ns) {
  if (!UpdateSurface()) return false;
  int source_width = 0, source_height = 0;
  SourceSize(screen, source_width, source_height);
  UpdateLayout(source_width, source_height);
  bool palette_changed = false;
  UpdateColours(screen, palette_changed);
  // In the graphics modes the screen's changed rectangles already hold the pixels whose colour
  // registers changed; the text screen is redrawn whole after a colour change.
  const bool full = full_pending_ || !presented_once_ || screen.mode != mode_seen_ ||
                    screen.mode == Mode::None ||
                    (palette_changed && screen.mode == Mode::ModeText80x25);

  // Nothing drawn since the last present (the screen says so): only colours can have changed.
  const bool still =
      !full && screen.mode != Mode::ModeText80x25 && !screen.fullDirty && screen.dirtyCount == 0;

  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  updates_.clear();
  last_changed_ = 0;
  if (full) tracker_.Invalidate();
  if (screen.mode == Mode::None) {
    // No mode set yet: a black screen.
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    tracker_.Invalidate();
  } else {
    const uint8_t* source = nullptr;
    int stride = 0;
    if (screen.mode == Mode::ModeText80x25) {
      // Rendering the cells fills rects_ just as CollectGraphicsRects does for graphics, so both
      // kinds of mode go through the same comparison and scaling below.
      RenderText(screen, now_ns, full);
      source = text_pixels_.data();
      stride = kTextWidth;
    } else if (!still) {
      CollectGraphicsRects(screen, full);
      source = screen.pixels.data();
      stride = scaler_.SourceWidth();
    }
    if (still) {
      // Only colours changed: the pixels that show them, found without comparing.
      source = screen.pixels.data();
      stride = scaler_.SourceWidth();
      KeepRecoloured(source, stride, scaler_.SourceHeight());
      if (!FillRecoloured()) {
        for (const SourceRect& rect : rects_) ScaleRect(source, stride, rect);
      }
    } else {
      // Of what may have changed, only the pixels whose colour differs from what is shown.
      KeepChanged(source, stride, scaler_.SourceHeight());
      if (full) FillBorders();
      for (const SourceRect& rect : rects_) ScaleRect(source, stride, rect);
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);

  if (wayland_) {
    // Also called when nothing was drawn but an earlier picture was held back for want of a free
    // buffer.
    if ((full || !updates_.empty() || wayland_->Pending()) &&
        !wayland_->Update(updates_.data(), static_cast<int>(updates_.size()), full)) {
      return false;
    }
  } else if (x11_) {
    // The list id is passed only when colours alone changed; 0 stands for no list, as in
    // FillRecoloured.
    if ((full || !updates_.empty()) &&
        !x11_->Update(updates_.data(), static_cast<int>(updates_.size()), full,
                      still ? tracker_.LastListId() : 0)) {
      DropX11Surface();  // the next present shows it all through SDL's surface
      return false;
    }
  } else if (full) {
    const SDL_Rect all{0, 0, surface_w_, surface_h_};
    SDL_UpdateWindowSurfaceRects(window_, &all, 1);
  } else if (!updates_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
  }
  // Reached only after the push succeeded. The early returns above leave full_pending_ and
  // mode_seen_ as they were, so a full present still owed is not forgotten.
  last_full_ = full;
  mode_seen_ = screen.mode;
  tracker_.Presented(screen, now_ns);
  full_pending_ = false;
  presented_once_ = true;
  return true;
}

// Counts what the last present pushed, so a full one includes the borders. last_changed_ is the
// separate count of pixels whose colour differed.
uint64_t Presenter::LastPixels() const {
  if (last_full_) return static_cast<uint64_t>(surface_w_) * static_cast<uint64_t>(surface_h_);
  uint64_t pixels = 0;
  for (const SDL_Rect& r : updates_)
    pixels += static_cast<uint64_t>(r.w) * static_cast<uint64_t>(r.h);
  return pixels;
}

// Reads the picture back from the drawing surface, so the file holds the scaled result with its
// borders, not the screen's own pixels. It returns false before the first layout and when the
// write reports an error.
bool Presenter::WriteSnapshot(const std::string& path) const {
  if (!surface_) return false;
  // Written whole through a fresh temporary file: a reader never sees a part.
  std::string bytes =
      "P6\n" + std::to_string(surface_w_) + " " + std::to_string(surface_h_) + "\n255\n";
  const size_t header = bytes.size();
  // A P6 image has three bytes a pixel and no row padding, so the size is fixed up front and rgb
  // simply runs on from one row to the next.
  bytes.resize(header + static_cast<size_t>(surface_w_) * static_cast<size_t>(surface_h_) * 3);
  uint8_t* rgb = reinterpret_cast<uint8_t*>(bytes.data() + header);
  SDL_Surface* surface = surface_;
  const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
  for (int y = 0; y < surface_h_; ++y) {
    for (int x = 0; x < surface_w_; ++x, rgb += 3)
      SDL_GetRGB(ReadPixel(surface, x, y), surface->format, &rgb[0], &rgb[1], &rgb[2]);
  }
  if (locked) SDL_UnlockSurface(surface);
  return WriteFileAtomically(path, bytes).empty();
}

}  // namespace platform::sdl
