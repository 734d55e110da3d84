// The Acid-O-Meter's gauge.
#include "hud/acid_gauge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/acid_meter.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CountIn;
using hud_testing::Pixel;

// None of the colours the gauge draws with here (0, 1, 2 and 4) equals 6, so a pixel that is still
// 6 was never painted.
constexpr int kUntouched = 6;  // painted under the gauge before each drawing

// Both ends count as inside, so a span covers y1 - y0 + 1 rows.
struct Span {
  int y0, y1, colour;
};

struct GaugeCase {
  int16_t value;
  bool fullRedraw;
  int frame;                 // colour of both frames, or kUntouched
  std::vector<Span> inside;  // x 195..222, rows 315..415, plus row 416 (the inner frame's bottom)
};

// Without a rebuild only a five-row band is drawn, from 416 - value to 420 - value: 96 gives
// 320..324. At 4 the band reaches row 416 and covers the inner frame's bottom. The frame turns
// from 4 to 2 at 100, and 104 paints nothing at all unless a rebuild is asked for.
const GaugeCase kGaugeCases[] = {
    {0, false, 4, {{315, 415, 0}, {416, 416, 4}}},
    {4, false, 4, {{315, 411, kUntouched}, {412, 416, 1}}},
    {96, false, 4, {{315, 319, kUntouched}, {320, 324, 1}, {325, 415, kUntouched}, {416, 416, 4}}},
    {100, false, 2, {{315, 315, kUntouched}, {316, 320, 1}, {321, 415, kUntouched}, {416, 416, 2}}},
    {104, false, kUntouched, {{315, 416, kUntouched}}},
    {0, true, 4, {{315, 414, 0}, {415, 416, 1}}},
    {40, true, 4, {{315, 375, 0}, {376, 415, 1}, {416, 416, 4}}},
    {100, true, 2, {{315, 415, 1}, {416, 416, 2}}},
    {104, true, 2, {{315, 415, 1}, {416, 416, 2}}},
};

using AcidGaugeTest = hud_testing::ScreenTest;

TEST_F(AcidGaugeTest, GaugeDrawsBandFrameAndFullColumnByValueAndRebuild) {
  for (const GaugeCase& c : kGaugeCases) {
    SCOPED_TRACE("value " + std::to_string(c.value) + " fullRedraw " +
                 (c.fullRedraw ? "on" : "off"));
    // Each case starts from a repainted area, otherwise rows left by the case before would pass as
    // drawn.
    platform::FillBox(185, 305, 232, 425, kUntouched);
    board::AcidMeter = {c.value, c.fullRedraw};
    hud::DrawAcidMeter();
    for (int x : {193, 194, 223, 224}) EXPECT_EQ(Pixel(x, 360), c.frame) << "x " << x;
    for (int y : {313, 314, 417}) EXPECT_EQ(Pixel(208, y), c.frame) << "y " << y;
    EXPECT_EQ(Pixel(194, 416), c.frame);
    for (const Span& s : c.inside) {
      EXPECT_EQ(CountIn(195, s.y0, 222, s.y1, s.colour), 28 * (s.y1 - s.y0 + 1))
          << "rows " << s.y0 << ".." << s.y1;
    }
    EXPECT_EQ(CountIn(185, 305, 192, 425, kUntouched), 8 * 121) << "nothing outside the frames";
  }
}

TEST_F(AcidGaugeTest, TwentyFiveLandingsFillTheGaugeAndTheNextOnesChangeNothing) {
  board::AcidMeter.fullRedraw = true;
  hud::DrawAcidMeter();
  // The rebuild above blackened the column. From here on each landing must add only its own band,
  // or row 315 would turn blue too.
  board::AcidMeter.fullRedraw = false;
  for (int landing = 1; landing <= 25; ++landing) {
    board::AcidMeter.value = static_cast<int16_t>(board::AcidMeter.value + 4);
    hud::DrawAcidMeter();
  }
  // At 100 the top band is 316..320, so the bands together fill 316..415, which is 100 rows.
  EXPECT_EQ(CountIn(195, 316, 222, 415, 1), 28 * 100);
  EXPECT_EQ(CountIn(195, 315, 222, 315, 0), 28) << "y 315 turns blue only on a rebuild";
  EXPECT_EQ(Pixel(193, 313), 2);
  const std::vector<uint8_t> full = hud_testing::Pixels();
  for (int landing = 26; landing <= 28; ++landing) {
    // Landing 26 lifts 100 to 104, and 27 and 28 then leave it there.
    if (board::AcidMeter.value <= 100) board::AcidMeter.value += 4;
    hud::DrawAcidMeter();
  }
  EXPECT_EQ(board::AcidMeter.value, 104);
  EXPECT_EQ(hud_testing::Pixels(), full);
}

}  // namespace
