// Scales an indexed picture onto a larger pixel grid: nearest neighbour, or sharp area weighting.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"

namespace platform {

// How a picture is stretched where the factor is not whole. Whole factors (and shrinking) are
// always nearest neighbour; sharp then gives the same pixels.
enum class Scaling { Sharp, Nearest };

// Maps a source picture of indexed pixels onto an output grid of 32-bit pixels whose four bytes
// are 8-bit channels in any order (ARGB, XRGB, RGBA, ...): every byte is blended alike.
//
// Sharp: each source pixel covers its exact fractional rectangle of the output. An output pixel
// inside one source pixel takes its colour; one that straddles an edge between two source pixels
// is blended by the area each covers (per axis, so a corner blends four). A one-pixel stroke so
// keeps the same width wherever it lies, with at most one blended pixel at each edge. The
// weights of every output column and row are computed once per size.
class Scaler {
 public:
  // Sets the source and output sizes (each at least 1) and the scaling.
  void Configure(int source_w, int source_h, int out_w, int out_h, Scaling scaling);
  bool Matches(int source_w, int source_h, int out_w, int out_h, Scaling scaling) const;

  int SourceWidth() const { return source_w_; }
  int SourceHeight() const { return source_h_; }
  int OutWidth() const { return static_cast<int>(xs_.size()); }
  int OutHeight() const { return static_cast<int>(ys_.size()); }

  // The output pixels that show anything of `source` (inclusive source pixels, clipped); empty
  // when none do.
  Rect OutputOf(const Rect& source) const;

  // Some output pixel blends two source pixels, across or down.
  bool Blends() const { return x_blends_ || y_blends_; }
  // Fills the output pixels that show anything of `source` (inclusive source pixels) with
  // `colour`, into `out` as for Scale: for a scaling that does not blend, the pixels a scaling
  // of one colour's pixels writes.
  void Fill(const Rect& source, uint32_t colour, uint32_t* out, int out_pitch) const;

  // Writes the output pixels of `out_rect` (inclusive, within the output) from `source`
  // (`stride` bytes per row) through `colours` (256 entries) into `out`, whose row y starts at
  // out + y * out_pitch (in pixels) and column x at x.
  void Scale(const uint8_t* source, int stride, const uint32_t* colours, const Rect& out_rect,
             uint32_t* out, int out_pitch);
  // The same from a source of 32-bit pixels (`stride` pixels per row) in the output's format.
  void Scale(const uint32_t* source, int stride, const Rect& out_rect, uint32_t* out,
             int out_pitch);

 private:
  // One output column or row: the source pixel its start lies in, and the share (of 256) of the
  // next source pixel where it straddles an edge (0: none).
  struct Tap {
    int source = 0;
    uint32_t next = 0;
  };
  static void BuildAxis(std::vector<Tap>& taps, int source_n, int out_n, Scaling scaling);
  static int FirstOutputReaching(const std::vector<Tap>& taps, int s);
  static int LastOutputStartingBy(const std::vector<Tap>& taps, int s);
  static void BuildReach(const std::vector<Tap>& taps, int source_n, std::vector<int>& first,
                         std::vector<int>& last);
  // Scales source row `sy` across, for output columns ox0..ox1; `Pixels` reads a source row.
  template <typename Pixels>
  void ScaleRow(const Pixels& pixels, int sy, int ox0, int ox1, uint32_t* out) const;
  template <typename Pixels>
  void ScaleRect(const Pixels& pixels, const Rect& out_rect, uint32_t* out, int out_pitch);
  // The horizontally scaled source row `sy` from the two-row cache, or nullptr.
  const uint32_t* CachedRow(int sy);
  void Remember(int sy, const uint32_t* pixels);

  int source_w_ = 0, source_h_ = 0;
  Scaling scaling_ = Scaling::Sharp;
  bool x_blends_ = false;  // some output column straddles two source columns
  bool y_blends_ = false;  // and row, two source rows
  int x_factor_ = 0;       // the whole factor across, 0 when it is not whole
  std::vector<Tap> xs_, ys_;
  // For each source column and row: the first output pixel that reads it and the last output
  // pixel that starts by it (OutputOf without a search).
  std::vector<int> first_x_, last_x_, first_y_, last_y_;
  // The two horizontally scaled source rows seen last within a Scale call: in the scratch rows
  // (sized once per output width, so that scaling does not allocate) or in the output itself.
  std::vector<uint32_t> rows_[2];
  int row_source_[2] = {-1, -1};
  const uint32_t* row_at_[2] = {nullptr, nullptr};
  int row_next_ = 0;  // the cache slot to fill next
};

// `b` over `a` by `weight` of 256, every byte alike, rounded.
inline uint32_t BlendPixels(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb =
      (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8) & 0x00ff00ffu;
  const uint32_t ag =
      ((a >> 8 & 0x00ff00ffu) * keep + (b >> 8 & 0x00ff00ffu) * weight + 0x00800080u) & 0xff00ff00u;
  return rb | ag;
}

}  // namespace platform
