// The changed rectangles in the banded form of an X11 region: the same pixels, a valid region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/sdl_backend.h"

namespace {

using platform::sdl::YXBandedRects;

constexpr int kSize = 40;  // every case lies in a 40x40 grid

std::vector<bool> Covered(const std::vector<SDL_Rect>& rects) {
  std::vector<bool> grid(kSize * kSize, false);
  for (const SDL_Rect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) grid[static_cast<size_t>(y * kSize + x)] = true;
    }
  }
  return grid;
}

// What X asks of a YX-banded list: bands top to bottom, not overlapping; in a band the same
// rows for all, left to right, neither overlapping nor touching; no band continuing the one
// above with the same columns (a region keeps those as one).
std::string BandingFault(const std::vector<SDL_Rect>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const SDL_Rect& r = out[i];
    if (r.w <= 0 || r.h <= 0) return "empty rectangle " + std::to_string(i);
    if (i == 0) continue;
    const SDL_Rect& p = out[i - 1];
    if (r.y == p.y) {
      if (r.h != p.h) return "a band of two heights at " + std::to_string(i);
      if (r.x <= p.x + p.w) return "overlapping or touching in a band at " + std::to_string(i);
    } else if (r.y < p.y + p.h) {
      return "bands overlap at " + std::to_string(i);
    }
  }
  // Bands as [start, end) index ranges.
  std::vector<std::pair<size_t, size_t>> bands;
  for (size_t i = 0; i < out.size(); ++i) {
    if (bands.empty() || out[i].y != out[bands.back().first].y) {
      bands.push_back({i, i + 1});
    } else {
      bands.back().second = i + 1;
    }
  }
  for (size_t b = 1; b < bands.size(); ++b) {
    const auto [a0, a1] = bands[b - 1];
    const auto [b0, b1] = bands[b];
    if (out[a0].y + out[a0].h != out[b0].y || a1 - a0 != b1 - b0) continue;
    bool same = true;
    for (size_t k = 0; k < a1 - a0; ++k)
      same = same && out[a0 + k].x == out[b0 + k].x && out[a0 + k].w == out[b0 + k].w;
    if (same) return "band " + std::to_string(b) + " repeats the one above";
  }
  return "";
}

struct BandCase {
  const char* name;
  std::vector<SDL_Rect> rects;
  size_t bands_out;  // rectangles expected out
};

class YXBandedRectsTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(YXBandedRectsTest, CoversTheSamePixelsAsAValidRegion) {
  const BandCase& c = GetParam();
  std::vector<SDL_Rect> out{{1, 2, 3, 4}};  // whatever was there goes
  YXBandedRects(c.rects.data(), static_cast<int>(c.rects.size()), out);
  EXPECT_EQ(BandingFault(out), "");
  EXPECT_EQ(Covered(out), Covered(c.rects));
  EXPECT_EQ(out.size(), c.bands_out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YXBandedRectsTest,
    ::testing::Values(
        BandCase{"none", {}, 0}, BandCase{"empty", {{3, 3, 0, 5}, {4, 4, 5, 0}}, 0},
        BandCase{"one", {{2, 3, 5, 7}}, 1},
        // Side by side on the same rows: one band of two; touching: one rectangle.
        BandCase{"apart", {{10, 0, 2, 4}, {0, 0, 2, 4}}, 2},
        BandCase{"touching", {{0, 0, 2, 4}, {2, 0, 3, 4}}, 1},
        // One above the other with the same columns: one rectangle.
        BandCase{"stacked", {{5, 0, 4, 3}, {5, 3, 4, 6}}, 1},
        // Overlapping: the union, cut where the columns change (3 bands, the middle one whole).
        BandCase{"overlapping", {{0, 0, 4, 4}, {2, 2, 4, 4}}, 3},
        BandCase{"inside", {{0, 0, 10, 10}, {2, 2, 3, 3}}, 1},
        // A diagonal stroke of small squares, in any order: 7 bands, two of them empty between.
        BandCase{"diagonal",
                 {{12, 12, 3, 3}, {0, 0, 3, 3}, {4, 4, 3, 3}, {8, 8, 3, 3}, {2, 2, 3, 3}},
                 7},
        // Rectangles of different heights beside each other split each other's rows (4 bands).
        BandCase{"staggered", {{0, 0, 2, 6}, {4, 3, 2, 6}, {8, 1, 2, 2}}, 6},
        BandCase{"gap", {{0, 0, 3, 2}, {0, 5, 3, 2}}, 2}),
    [](const ::testing::TestParamInfo<BandCase>& param_info) { return param_info.param.name; });

}  // namespace
