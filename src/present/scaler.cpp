// The scaler's per-axis weights and its two-pass (across, then down) scaling of rectangles.
#include "present/scaler.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Computes the taps in integers only. Sharp from 2 pixels to 3 gives sources 0, 0, 1 with shares
// 0, 128, 0: the middle output has over = 2 * 2 - 1 * 3 = 1, half of S = 2.
void Scaler::BuildAxis(std::vector<Tap>& taps, int source_n, int out_n, Scaling scaling) {
  taps.assign(static_cast<size_t>(out_n), Tap{});
  // The products below are taken in 64 bits, because position times size can exceed an int.
  const int64_t s_n = source_n, o_n = out_n;
  // Only when enlarging is an output pixel narrower than a source pixel, so that it touches two at
  // most and a single `next` share is enough.
  const bool blend = scaling == Scaling::Sharp && out_n > source_n;
  for (int64_t o = 0; o < o_n; ++o) {
    // Output pixel o covers source positions o * S / O .. (o + 1) * S / O.
    Tap tap;
    tap.source = static_cast<int>(o * s_n / o_n);
    if (blend) {
      // How far it reaches into the next source pixel, as a share of its own width: the
      // numerator over S.
      const int64_t over = (o + 1) * s_n - (tap.source + 1) * o_n;
      // For the last source pixel `over` is never positive, so a tap with a share always has a
      // source pixel after it to read.
      if (over > 0) {
        const int64_t weight = (over * 512 + s_n) / (2 * s_n);  // rounded to 1/256
        // A share that rounds up to the whole moves the tap to the next pixel instead, which keeps
        // `next` within 0..255. With S = 640 and over = 639 the weight is 327808 / 1280 = 256.
        if (weight >= 256) {
          ++tap.source;
        } else {
          tap.next = static_cast<uint32_t>(weight);
        }
      }
    }
    taps[static_cast<size_t>(o)] = tap;
  }
}

void Scaler::Configure(int source_w, int source_h, int out_w, int out_h, Scaling scaling) {
  source_w_ = std::max(source_w, 1);
  source_h_ = std::max(source_h, 1);
  out_w = std::max(out_w, 1);
  out_h = std::max(out_h, 1);
  scaling_ = scaling;
  BuildAxis(xs_, source_w_, out_w, scaling);
  BuildAxis(ys_, source_h_, out_h, scaling);
  // The reach tables and the blend flags are derived from the taps, so both axes must be built
  // before them.
  BuildReach(xs_, source_w_, first_x_, last_x_);
  BuildReach(ys_, source_h_, first_y_, last_y_);
  x_blends_ = std::any_of(xs_.begin(), xs_.end(), [](const Tap& t) { return t.next != 0; });
  y_blends_ = std::any_of(ys_.begin(), ys_.end(), [](const Tap& t) { return t.next != 0; });
  // 640 from 320 gives 2. When shrinking, the remainder is out_w itself, so the factor is 0 and
  // ScaleRow goes through the taps.
  x_factor_ = out_w % source_w_ == 0 ? out_w / source_w_ : 0;
  // Full output width, so that any clipped span ScaleRect asks for fits.
  for (auto& row : rows_) row.assign(static_cast<size_t>(out_w), 0);
  row_source_[0] = row_source_[1] = -1;
}

// Configure stores sizes below 1 as 1, so after it such a size does not match here.
bool Scaler::Matches(int source_w, int source_h, int out_w, int out_h, Scaling scaling) const {
  return source_w == source_w_ && source_h == source_h_ && out_w == OutWidth() &&
         out_h == OutHeight() && scaling == scaling_;
}

// The binary search relies on the last source pixel read never decreasing along the axis. With the
// taps of 2 to 3, source 1 is first reached by output 1, through its share.
int Scaler::FirstOutputReaching(const std::vector<Tap>& taps, int s) {
  const auto it = std::partition_point(
      taps.begin(), taps.end(), [s](const Tap& t) { return t.source + (t.next != 0 ? 1 : 0) < s; });
  return static_cast<int>(it - taps.begin());
}

// Searches by the start pixel alone: in the same example source 0 ends at output 1, which
// therefore belongs to both source pixels.
int Scaler::LastOutputStartingBy(const std::vector<Tap>& taps, int s) {
  const auto it =
      std::partition_point(taps.begin(), taps.end(), [s](const Tap& t) { return t.source <= s; });
  return static_cast<int>(it - taps.begin()) - 1;
}

// When shrinking, a skipped source pixel gets a last below its first: from 4 to 2 the taps read 0
// and 2, so source 1 has first 1 and last 0.
void Scaler::BuildReach(const std::vector<Tap>& taps, int source_n, std::vector<int>& first,
                        std::vector<int>& last) {
  first.resize(static_cast<size_t>(source_n));
  last.resize(static_cast<size_t>(source_n));
  for (int s = 0; s < source_n; ++s) {
    first[static_cast<size_t>(s)] = FirstOutputReaching(taps, s);
    last[static_cast<size_t>(s)] = LastOutputStartingBy(taps, s);
  }
}

Rect Scaler::OutputOf(const Rect& source) const {
  const int x0 = std::max(source.x0, 0), y0 = std::max(source.y0, 0);
  const int x1 = std::min(source.x1, source_w_ - 1), y1 = std::min(source.y1, source_h_ - 1);
  if (x1 < x0 || y1 < y0 || xs_.empty() || ys_.empty()) return Rect{};
  // Both tables rise with the source position, so the two edges of the range are enough to bound
  // everything between them.
  return Rect{first_x_[static_cast<size_t>(x0)], first_y_[static_cast<size_t>(y0)],
              last_x_[static_cast<size_t>(x1)], last_y_[static_cast<size_t>(y1)]};
}

void Scaler::Fill(const Rect& source, uint32_t colour, uint32_t* out, int out_pitch) const {
  const Rect r = OutputOf(source);
  if (r.Empty()) return;
  const auto count = static_cast<size_t>(r.x1 - r.x0 + 1);
  // OutputOf has clipped the range, so each row written lies within the output.
  for (int y = r.y0; y <= r.y1; ++y)
    std::fill_n(out + static_cast<ptrdiff_t>(y) * out_pitch + r.x0, count, colour);
}

namespace {

// Source rows of indexed pixels shown through a colour table.
struct IndexedPixels {
  const uint8_t* source;
  int stride;
  const uint32_t* colours;
  // The row offset is widened before multiplying, so that a large picture does not overflow an
  // int.
  const uint8_t* Row(int sy) const { return source + static_cast<ptrdiff_t>(sy) * stride; }
  uint32_t At(const uint8_t* row, int x) const { return colours[row[x]]; }
};

// Source rows of 32-bit pixels.
struct DirectPixels {
  const uint32_t* source;
  int stride;
  const uint32_t* Row(int sy) const { return source + static_cast<ptrdiff_t>(sy) * stride; }
  uint32_t At(const uint32_t* row, int x) const { return row[x]; }
};

}  // namespace

// `out` receives column ox0 at its first element, not at index ox0. The three paths below agree
// where they overlap; the earlier ones only do less work per pixel.
template <typename Pixels>
void Scaler::ScaleRow(const Pixels& pixels, int sy, int ox0, int ox1, uint32_t* out) const {
  const auto* row = pixels.Row(sy);
  if (x_factor_ > 0) {
    // A whole factor: each source pixel is read once for its k outputs.
    const int k = x_factor_;
    // The span may start or end inside a source pixel's block. With k = 2 and outputs 3..6, source
    // 1 fills 3, source 2 fills 4 and 5, and source 3 fills 6.
    for (int s = ox0 / k, o = ox0; o <= ox1; ++s) {
      const uint32_t c = pixels.At(row, s);
      for (const int end = std::min(ox1, (s + 1) * k - 1); o <= end; ++o) *out++ = c;
    }
    return;
  }
  const Tap* taps = xs_.data();
  if (!x_blends_) {
    for (int o = ox0; o <= ox1; ++o) *out++ = pixels.At(row, taps[o].source);
    return;
  }
  for (int o = ox0; o <= ox1; ++o) {
    const Tap& t = taps[o];
    uint32_t c = pixels.At(row, t.source);
    // The test also guards the read: at the last source column there is no pixel at source + 1.
    if (t.next != 0) c = BlendPixels(c, pixels.At(row, t.source + 1), t.next);
    *out++ = c;
  }
}

// Not const, because a hit also decides which slot is filled next. Empty slots hold -1, which no
// source row matches.
const uint32_t* Scaler::CachedRow(int sy) {
  for (int slot = 0; slot < 2; ++slot) {
    if (row_source_[slot] == sy) {
      row_next_ = 1 - slot;  // never evict the row just handed out
      return row_at_[slot];
    }
  }
  return nullptr;
}

// Keeps only the pointer, so the pixels must stay unchanged until the slot is filled again.
void Scaler::Remember(int sy, const uint32_t* pixels) {
  const int slot = row_next_;
  row_next_ = 1 - slot;
  row_source_[slot] = sy;
  row_at_[slot] = pixels;
}

template <typename Pixels>
void Scaler::ScaleRect(const Pixels& pixels, const Rect& out_rect, uint32_t* out, int out_pitch) {
  const int ox0 = std::max(out_rect.x0, 0), oy0 = std::max(out_rect.y0, 0);
  const int ox1 = std::min(out_rect.x1, OutWidth() - 1);
  const int oy1 = std::min(out_rect.y1, OutHeight() - 1);
  if (ox1 < ox0 || oy1 < oy0) return;
  row_source_[0] = row_source_[1] = -1;  // the cached rows hold another span
  const auto count = static_cast<size_t>(ox1 - ox0 + 1);
  // The row `sy` scaled across: from the cache, or into the scratch row filled next.
  auto scaled = [&](int sy) {
    if (const uint32_t* cached = CachedRow(sy)) return cached;
    // Scratch row and cache slot share an index, so overwriting this row spoils only the entry
    // Remember is about to replace. ScaleRow must therefore come before Remember.
    uint32_t* row = rows_[row_next_].data();
    ScaleRow(pixels, sy, ox0, ox1, row);
    Remember(sy, row);
    return static_cast<const uint32_t*>(row);
  };
  for (int oy = oy0; oy <= oy1; ++oy) {
    const Tap& t = ys_[static_cast<size_t>(oy)];
    uint32_t* dst = out + static_cast<ptrdiff_t>(oy) * out_pitch + ox0;
    if (t.next == 0) {
      // A row of one source row: copied from where it was scaled before, or scaled right here
      // (and remembered there: each output row is written once per call).
      if (const uint32_t* cached = CachedRow(t.source)) {
        // When enlarging by a whole factor, repeated rows end here: at factor 3 a source row is
        // scaled once and copied twice.
        std::memcpy(dst, cached, count * sizeof(uint32_t));
      } else {
        ScaleRow(pixels, t.source, ox0, ox1, dst);
        Remember(t.source, dst);
      }
      continue;
    }
    // Getting `a` points the next fill at the other slot, so scaling `b` cannot overwrite it. On
    // the following output rows `a` or `b` is often still cached.
    const uint32_t* a = scaled(t.source);
    const uint32_t* b = scaled(t.source + 1);
    // Both rows are already blended across, so blending them down mixes four source pixels at a
    // corner.
    for (size_t i = 0; i < count; ++i) dst[i] = BlendPixels(a[i], b[i], t.next);
  }
}

void Scaler::Scale(const uint8_t* source, int stride, const uint32_t* colours, const Rect& out_rect,
                   uint32_t* out, int out_pitch) {
  ScaleRect(IndexedPixels{source, stride, colours}, out_rect, out, out_pitch);
}

// Differs from the indexed overload only in how a pixel is fetched; clipping and row reuse are the
// same ScaleRect code.
void Scaler::Scale(const uint32_t* source, int stride, const Rect& out_rect, uint32_t* out,
                   int out_pitch) {
  ScaleRect(DirectPixels{source, stride}, out_rect, out, out_pitch);
}

}  // namespace platform
