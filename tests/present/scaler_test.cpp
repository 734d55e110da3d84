// The scaler: nearest neighbour at whole factors, area weighting where the factor is not whole.
#include "present/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

using platform::Rect;
using platform::Scaler;
using platform::Scaling;

// Holds one colour table index per byte, row after row with no padding, so `width` doubles as the
// row length handed to the scaler.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// The same seed gives the same picture on each run, as the standard fixes what mt19937 yields, so
// a failure can be repeated.
Picture RandomPicture(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(random() % 256);
  return p;
}

// All four bytes are random, the top one too, so a scaler that dropped or forced any byte of a
// colour would show up in the comparisons.
std::array<uint32_t, 256> RandomColours(uint32_t seed) {
  std::mt19937 random(seed);
  std::array<uint32_t, 256> colours{};
  for (uint32_t& c : colours) c = static_cast<uint32_t>(random());
  return colours;
}

// Needs a configured scaler, since the buffer is sized from its output size. Rect corners are
// inclusive, hence the -1 on both sides; the last argument is the output's row length in pixels.
std::vector<uint32_t> ScaleAll(Scaler& scaler, const Picture& p, const uint32_t* colours) {
  std::vector<uint32_t> out(static_cast<size_t>(scaler.OutWidth()) * scaler.OutHeight());
  scaler.Scale(p.pixels.data(), p.width, colours,
               Rect{0, 0, scaler.OutWidth() - 1, scaler.OutHeight() - 1}, out.data(),
               scaler.OutWidth());
  return out;
}

// The shift binds tighter than the mask, and lane 0 is the lowest byte: lane 1 of 0x11223344 is
// 0x33.
uint32_t Lane(uint32_t pixel, int lane) {
  return pixel >> (8 * lane) & 0xff;
}

// How much of output pixel `o` (as a share of it) source pixel `s` covers, one axis.
double Share(int o, int s, int source_n, int out_n, bool area) {
  // Without area weighting one source pixel takes the whole share: the one at the rounded-down
  // position. For 720 to 1280, output 4 falls at 2.25 and reads source 2.
  if (!area) return s == static_cast<int>(int64_t{o} * source_n / out_n) ? 1.0 : 0.0;
  // The output pixel's span in source coordinates. For 720 to 1280, output 1 spans 0.5625 to
  // 1.125: source 0 gets 0.4375 / 0.5625 = 0.78 of it and source 1 the other 0.22.
  const double lo = static_cast<double>(o) * source_n / out_n;
  const double hi = static_cast<double>(o + 1) * source_n / out_n;
  const double overlap = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
  // A negative overlap means the two spans lie apart, which must count as no share rather than
  // reduce the sum.
  return overlap > 0 ? overlap / (hi - lo) : 0.0;
}

struct SizeCase {
  int sw, sh, ow, oh;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase; failures then name the sizes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.sw << "x" << c.sh << " to " << c.ow << "x" << c.oh;
}

class ScalerSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScalerSizes, SharpGivesEveryOutputPixelTheAreaWeightedColourOfWhatItCovers) {
  const SizeCase c = GetParam();
  const Picture p = RandomPicture(c.sw, c.sh, 7);
  const auto colours = RandomColours(11);
  Scaler scaler;
  scaler.Configure(c.sw, c.sh, c.ow, c.oh, Scaling::Sharp);
  const std::vector<uint32_t> out = ScaleAll(scaler, p, colours.data());
  // Shrinking stays nearest neighbour.
  const bool area_x = c.ow > c.sw, area_y = c.oh > c.sh;
  // Kept in hundredths of an 8-bit step, so the limit of 150 below stands for 1.5 steps.
  int worst = 0;
  for (int oy = 0; oy < c.oh; oy += 3) {
    const int sy0 = static_cast<int>(int64_t{oy} * c.sh / c.oh);
    for (int ox = 0; ox < c.ow; ox += 5) {
      const int sx0 = static_cast<int>(int64_t{ox} * c.sw / c.ow);
      for (int lane = 0; lane < 4; ++lane) {
        double want = 0;
        // Two source pixels per axis are enough: when enlarging, an output pixel spans less than
        // one source pixel and so touches two at most; otherwise Share gives the second one 0. The
        // min keeps the last row and column inside the picture.
        for (int sy = sy0; sy <= std::min(sy0 + 1, c.sh - 1); ++sy) {
          for (int sx = sx0; sx <= std::min(sx0 + 1, c.sw - 1); ++sx) {
            const double w = Share(ox, sx, c.sw, c.ow, area_x) * Share(oy, sy, c.sh, c.oh, area_y);
            want += w * Lane(colours[p.pixels[static_cast<size_t>(sy * c.sw + sx)]], lane);
          }
        }
        const int got = static_cast<int>(Lane(out[static_cast<size_t>(oy * c.ow + ox)], lane));
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - want) * 100)));
      }
    }
  }
  // Weights in 1/256 and two roundings: within about one step of 8 bits.
  EXPECT_LE(worst, 150) << "largest error, in hundredths of a step";
}

TEST_P(ScalerSizes, ARectangleScalesAsThatPartOfTheWholePicture) {
  const SizeCase c = GetParam();
  const Picture p = RandomPicture(c.sw, c.sh, 3);
  const auto colours = RandomColours(5);
  Scaler scaler;
  scaler.Configure(c.sw, c.sh, c.ow, c.oh, Scaling::Sharp);
  const std::vector<uint32_t> whole = ScaleAll(scaler, p, colours.data());
  std::mt19937 random(1);
  for (int i = 0; i < 6; ++i) {
    // The margins keep the rectangle inside the picture: x1 is at most x0 + 41 and y1 at most y0 +
    // 31. A case must be wider than 50 and taller than 40 for these remainders to work; the
    // smallest here is 320x200.
    const int x0 = static_cast<int>(random() % (c.sw - 50));
    const int y0 = static_cast<int>(random() % (c.sh - 40));
    const Rect source{x0, y0, x0 + 2 + static_cast<int>(random() % 40),
                      y0 + 2 + static_cast<int>(random() % 30)};
    const Rect out_rect = scaler.OutputOf(source);
    ASSERT_FALSE(out_rect.Empty());
    // Full-size and prefilled with a marker, so a write outside the rectangle is caught as well as
    // a wrong pixel inside it.
    std::vector<uint32_t> part(whole.size(), 0x5a5a5a5au);
    // The scaler gets the whole picture, not a cut-out, so output pixels on the rectangle's edge
    // can still blend with source neighbours beyond it, as they do in `whole`.
    scaler.Scale(p.pixels.data(), p.width, colours.data(), out_rect, part.data(), c.ow);
    for (int oy = 0; oy < c.oh; ++oy) {
      for (int ox = 0; ox < c.ow; ++ox) {
        const size_t at = static_cast<size_t>(oy * c.ow + ox);
        const bool inside =
            ox >= out_rect.x0 && ox <= out_rect.x1 && oy >= out_rect.y0 && oy <= out_rect.y1;
        ASSERT_EQ(part[at], inside ? whole[at] : 0x5a5a5a5au) << ox << "," << oy;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerSizes,
                         ::testing::Values(SizeCase{720, 400, 1280, 960},  // text at 2x
                                           SizeCase{320, 200, 1280, 960},  // pages at 2x
                                           SizeCase{720, 400, 640, 480},   // text at 1x
                                           SizeCase{320, 200, 640, 480},   // pages at 1x
                                           SizeCase{640, 480, 1280, 960},  // a whole factor
                                           SizeCase{640, 480, 1000, 750}));

TEST(Scaler, WholeFactorsAndShrinkingAreNearestNeighbourInBothScalings) {
  const Picture p = RandomPicture(640, 480, 9);
  const auto colours = RandomColours(2);
  for (const SizeCase c : {SizeCase{640, 480, 1280, 960}, SizeCase{320, 200, 1280, 800},
                           SizeCase{640, 480, 320, 240}, SizeCase{640, 480, 640, 480}}) {
    const Picture source = RandomPicture(c.sw, c.sh, 4);
    Scaler sharp, nearest;
    sharp.Configure(c.sw, c.sh, c.ow, c.oh, Scaling::Sharp);
    nearest.Configure(c.sw, c.sh, c.ow, c.oh, Scaling::Nearest);
    const auto a = ScaleAll(sharp, source, colours.data());
    EXPECT_EQ(a, ScaleAll(nearest, source, colours.data())) << c.sw << " to " << c.ow;
    for (int oy = 0; oy < c.oh; oy += 7) {
      for (int ox = 0; ox < c.ow; ox += 3) {
        // The row is divided out before it is multiplied by the width; reordering would land
        // between rows. For 640x480 to 1280x960, output (3, 7) reads row 3, column 1: 3 * 640 + 1
        // = 1921.
        const size_t from =
            static_cast<size_t>(int64_t{oy} * c.sh / c.oh * c.sw + int64_t{ox} * c.sw / c.ow);
        ASSERT_EQ(a[static_cast<size_t>(oy * c.ow + ox)], colours[source.pixels[from]]);
      }
    }
  }
}

// A one-pixel stroke keeps its width wherever it lies: its ink adds up to the factor, spread
// over pure pixels with one blended pixel at most at each edge.
TEST(Scaler, OnePixelStrokesHaveTheSameWidthEverywhere) {
  constexpr int kSw = 720, kOw = 1280;
  Scaler scaler;
  // One row in and one row out leaves only the horizontal axis to blend.
  scaler.Configure(kSw, 1, kOw, 1, Scaling::Sharp);
  std::array<uint32_t, 256> colours{};
  // White on zero makes a lane divided by 255 the share of that output pixel the stroke covers.
  colours[1] = 0xffffffffu;
  const double factor = static_cast<double>(kOw) / kSw;
  Picture p{kSw, 1, std::vector<uint8_t>(kSw, 0)};
  for (int x = 0; x < kSw; ++x) {
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    p.pixels[static_cast<size_t>(x)] = 1;
    const std::vector<uint32_t> out = ScaleAll(scaler, p, colours.data());
    double ink = 0;
    int blended = 0;
    for (uint32_t v : out) {
      // The stroke at 3 spans outputs 5.33 to 7.11 and inks 0.67 + 1 + 0.11 = 1.78; the one at 4
      // spans 7.11 to 8.89 and inks 0.89 twice, again 1.78.
      ink += Lane(v, 0) / 255.0;
      blended += Lane(v, 0) != 0 && Lane(v, 0) != 255;
    }
    ASSERT_NEAR(ink, factor, 0.01) << "stroke at " << x;
    ASSERT_LE(blended, 2) << "stroke at " << x;
  }
  // Nearest neighbour makes them 2 or 1 pixels wide.
  Scaler nearest;
  nearest.Configure(kSw, 1, kOw, 1, Scaling::Nearest);
  // Outputs 6 and 7 fall at 3.38 and 3.94 and read source 3; only output 8, at 4.5, reads source
  // 4.
  for (const auto& [x, width] : {std::pair{3, 2}, std::pair{4, 1}}) {
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    p.pixels[static_cast<size_t>(x)] = 1;
    const auto out = ScaleAll(nearest, p, colours.data());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xffffffffu), width) << "stroke at " << x;
  }
}

TEST(Scaler, OutputOfIsEveryOutputPixelThatReadsTheRectangle) {
  Scaler scaler;
  scaler.Configure(720, 400, 1280, 960, Scaling::Sharp);
  // Source column 0 covers outputs 0..1 fully and a share of output 1; column 1 starts inside
  // output 1 (1.78 output pixels per source pixel).
  const Rect first = scaler.OutputOf(Rect{0, 0, 0, 0});
  EXPECT_EQ(first.x0, 0);
  EXPECT_EQ(first.x1, 1);
  EXPECT_EQ(first.y0, 0);
  EXPECT_EQ(first.y1, 2);  // 2.4 rows
  // Column 1 spans outputs 1.78 to 3.56 and row 1 spans 2.4 to 4.8. Output column 1 and row 2 also
  // belong to `first`, because a blended pixel reads both neighbours and must be redrawn when
  // either changes.
  const Rect second = scaler.OutputOf(Rect{1, 1, 1, 1});
  EXPECT_EQ(second.x0, 1);
  EXPECT_EQ(second.x1, 3);
  EXPECT_EQ(second.y0, 2);
  EXPECT_EQ(second.y1, 4);
  // A rectangle reaching past the picture is clipped to it, while one wholly beside it, as from
  // column 800 of 720 below, gives an empty result.
  const Rect all = scaler.OutputOf(Rect{-5, -5, 900, 900});
  EXPECT_EQ(all.x0, 0);
  EXPECT_EQ(all.y0, 0);
  EXPECT_EQ(all.x1, 1279);
  EXPECT_EQ(all.y1, 959);
  EXPECT_TRUE(scaler.OutputOf(Rect{800, 0, 900, 10}).Empty());
}

TEST(Scaler, ThirtyTwoBitSourcesScaleAsIndexedOnes) {
  const Picture p = RandomPicture(320, 200, 12);
  const auto colours = RandomColours(13);
  std::vector<uint32_t> direct(p.pixels.size());
  // Looks the colours up beforehand, so the overload without a colour table must give the same
  // output, blending included.
  for (size_t i = 0; i < direct.size(); ++i) direct[i] = colours[p.pixels[i]];
  Scaler scaler;
  scaler.Configure(320, 200, 1280, 960, Scaling::Sharp);
  const std::vector<uint32_t> want = ScaleAll(scaler, p, colours.data());
  std::vector<uint32_t> got(want.size());
  scaler.Scale(direct.data(), 320, Rect{0, 0, 1279, 959}, got.data(), 1280);
  EXPECT_EQ(got, want);
}

TEST(Scaler, BlendsEveryByteAlikeAndRounds) {
  // The weight belongs to the second colour and runs from 0 to 256, not 255, so both ends return
  // one input exactly.
  EXPECT_EQ(platform::BlendPixels(0x11223344u, 0xffeeddccu, 0), 0x11223344u);
  EXPECT_EQ(platform::BlendPixels(0x11223344u, 0xffeeddccu, 256), 0xffeeddccu);
  // Each lane is halfway between 0 and 255, 127.5, and rounds up to 0x80 whether it rises or
  // falls.
  EXPECT_EQ(platform::BlendPixels(0x00ff00ffu, 0xff00ff00u, 128), 0x80808080u);
  EXPECT_EQ(platform::BlendPixels(0x00000000u, 0x000000ffu, 64), 0x00000040u);  // 63.75
}

}  // namespace

namespace {

// Filling one colour's pixels gives what scaling the picture with that colour changed gives, for
// every scaling that does not blend; the ones that blend say so.
TEST(ScalerFill, FillingAColoursPixelsIsScalingWithTheNewColour) {
  struct Case {
    int sw, sh, ow, oh;
    Scaling scaling;
    bool blends;
  };
  const Case cases[] = {{64, 48, 128, 96, Scaling::Sharp, false},
                        {40, 30, 120, 90, Scaling::Sharp, false},
                        {64, 48, 100, 75, Scaling::Nearest, false},
                        {64, 48, 40, 30, Scaling::Nearest, false},
                        {64, 48, 100, 75, Scaling::Sharp, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.ow << "x" << c.oh);
    Scaler scaler;
    scaler.Configure(c.sw, c.sh, c.ow, c.oh, c.scaling);
    EXPECT_EQ(scaler.Blends(), c.blends);
    // A blended output pixel mixes several source colours, so filling it with a single one could
    // not match a fresh scaling.
    if (c.blends) continue;
    Picture p = RandomPicture(c.sw, c.sh, 7);
    for (uint8_t& v : p.pixels) v %= 4;  // few colours: long runs of each
    auto colours = RandomColours(3);
    std::vector<uint32_t> out = ScaleAll(scaler, p, colours.data());
    // Changed only after `out` was scaled, so `out` still shows the old colour until the fills
    // below replace it.
    colours[2] = 0x12345678u;
    for (int y = 0; y < c.sh; ++y) {
      for (int x = 0; x < c.sw; ++x) {
        // One fill per source pixel. When 64 columns shrink to 40, outputs 1 and 2 read columns 1
        // and 3, so filling column 2 must change nothing.
        if (p.pixels[static_cast<size_t>(y * c.sw + x)] == 2)
          scaler.Fill(Rect{x, y, x, y}, colours[2], out.data(), c.ow);
      }
    }
    EXPECT_EQ(out, ScaleAll(scaler, p, colours.data()));
  }
}

}  // namespace
