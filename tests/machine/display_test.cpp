// Screen modes, palette, drawing rules, flood fill, arcs, blocks, retrace pacing and change
// tracking.
#include "machine/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/failure.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::Mode;
using platform::Pt;
using platform::To;

constexpr double kPi = std::numbers::pi;

using testing_support::CountColour;
using testing_support::FreshMode;

// Scans row by row, so the list is ordered by y and then x. In a text mode width is 0 and the list
// comes back empty.
std::vector<Pt> PixelsOf(int colour) {
  const auto& s = platform::GetScreen();
  std::vector<Pt> out;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.pixels[static_cast<size_t>(y * s.width + x)] == colour) out.push_back({x, y});
  return out;
}

// Every test starts on a freshly set 640x480 screen over its own backend. The failure sink
// captures nothing, so what it writes, the number of rejections and the name of the last rejected
// operation, lives in static members. These outlast a test and have to be cleared in SetUp.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    failures = 0;
    last_op.clear();
    platform::SetFailureSink([](std::string_view op, std::string_view) {
      ++failures;
      last_op = std::string(op);
    });
    // Comes last, so that the mode switch already runs over this test's backend and a rejection in
    // it would be counted.
    FreshMode(Mode::Mode640x480);
  }
  testing_support::FakeBackend backend_;
  static inline int failures = 0;
  static inline std::string last_op;
};

// Puts a non-default value into each kind of state first: pixels, palette, foreground, drawing
// colour and text cursor. The foreground (9) and the drawing colour (2, left by the line) differ
// on purpose, because they are separate settings and a mix-up would show.
TEST_F(DisplayTest, SetModeToTheCurrentModeChangesNothing) {
  platform::FillBox(10, 10, 20, 20, 4);
  platform::SetPaletteEntry(4, platform::MakePaletteValue(1, 2, 3));
  platform::SetForeground(9);
  platform::DrawLine(0, 0, 5, 5, 2);
  platform::SetTextCursor(7, 9);
  // Taken after all the preparation, so that any later change of the screen, even one that
  // restores equal pixels, would show as a different version.
  const uint64_t version = platform::GetScreen().version;

  EXPECT_TRUE(platform::SetMode(Mode::Mode640x480));

  const auto& s = platform::GetScreen();
  EXPECT_EQ(s.version, version);
  EXPECT_EQ(platform::GetPixel(15, 15), 4);
  EXPECT_EQ(s.palette[4], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(platform::Foreground(), 9);
  EXPECT_EQ(platform::DrawingColour(), 2);
  EXPECT_EQ(platform::TextRow(), 7);
  EXPECT_EQ(platform::TextColumn(), 9);
}

// A real mode switch drops everything: pixels go to 0, the palette to its defaults, the text
// cursor to row 1, column 1, and both colours to the mode's default, 15 in a graphics mode and 7
// in the text mode.
TEST_F(DisplayTest, SwitchingModeClearsAndResetsTheState) {
  platform::FillBox(0, 0, 639, 479, 4);
  platform::SetPaletteEntry(1, platform::MakePaletteValue(63, 63, 63));
  platform::SetForeground(3);
  platform::SetTextCursor(5, 5);

  ASSERT_TRUE(platform::SetMode(Mode::Mode320x200));
  // A reference to the one screen object, not a copy: the checks after the second SetMode below
  // read the new mode through it.
  const auto& s = platform::GetScreen();
  EXPECT_EQ(s.mode, Mode::Mode320x200);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(CountColour(0), 320 * 200);
  EXPECT_EQ(s.palette[1], (std::array<uint8_t, 3>{0, 0, 42}));
  EXPECT_EQ(platform::Foreground(), 15);
  EXPECT_EQ(platform::DrawingColour(), 15);
  EXPECT_EQ(platform::TextRow(), 1);
  EXPECT_EQ(platform::TextColumn(), 1);
  EXPECT_TRUE(s.fullDirty);

  ASSERT_TRUE(platform::SetMode(Mode::ModeText80x25));
  // The text mode has no pixels at all; its content is the chars and attrs arrays, which start as
  // blanks in colour 7.
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(platform::Foreground(), 7);
  EXPECT_EQ(platform::DrawingColour(), 7);
  EXPECT_EQ(s.paletteSize, 16);
  for (size_t i = 0; i < s.chars.size(); ++i) {
    ASSERT_EQ(s.chars[i], ' ');
    ASSERT_EQ(s.attrs[i], 7);
  }
}

// Palette components run from 0 to 63. Entry 6 is brown rather than dark yellow, which is why its
// green is 21 and not 42.
TEST_F(DisplayTest, DefaultPalettes) {
  const auto& s = platform::GetScreen();
  using Rgb = std::array<uint8_t, 3>;
  EXPECT_EQ(s.paletteSize, 16);
  EXPECT_EQ(s.palette[6], (Rgb{42, 21, 0}));
  EXPECT_EQ(s.palette[8], (Rgb{21, 21, 21}));
  EXPECT_EQ(s.palette[15], (Rgb{63, 63, 63}));

  platform::SetMode(Mode::Mode320x200);
  EXPECT_EQ(s.paletteSize, 256);
  struct Case {
    int n;
    Rgb rgb;
  };
  // Samples the groups of the 256-entry palette. 16 to 31 are greys. From 32 come three blocks of
  // 72 entries, starting at 32, 104 and 176, with peak values 63, 28 and 16. Each block holds
  // three rings of 24 hues, each ring paler than the one before: 32, 56 and 80 are the blues of
  // the first block. The hues go blue, magenta, red, yellow, green, cyan in steps of 4. 248 to 255
  // are black.
  const Case cases[] = {
      {6, {42, 21, 0}},    {16, {0, 0, 0}},   {23, {24, 24, 24}},  {31, {63, 63, 63}},
      {32, {0, 0, 63}},    {33, {16, 0, 63}}, {34, {31, 0, 63}},   {35, {47, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},  {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}}, {56, {31, 31, 63}},  {80, {45, 45, 63}},
      {104, {0, 0, 28}},   {112, {28, 0, 0}}, {128, {14, 14, 28}}, {152, {20, 20, 28}},
      {176, {0, 0, 16}},   {184, {16, 0, 0}}, {200, {8, 8, 16}},   {224, {11, 11, 16}},
      {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(s.palette[static_cast<size_t>(c.n)], c.rgb) << c.n;
}

// A palette value packs red in the lowest byte, green in the next and blue in the third, each at
// most 63. So 63 * 256 is full green, while 64 * 256 and 1 << 22 (blue 64) are refused. The
// attribute must exist in the mode: 0 to 15 here, up to 255 in 320x200.
TEST_F(DisplayTest, PaletteValuesAreChecked) {
  const auto& s = platform::GetScreen();
  struct Case {
    int attribute;
    platform::PaletteValue value;
    bool ok;
  };
  const Case cases[] = {
      {3, 63, true},         {3, 64, false},       {3, 63 * 256, true}, {3, 64 * 256, false},
      {3, 63 * 65536, true}, {3, 1 << 22, false},  {3, -2, false},      {16, 0, false},
      {-1, 0, false},        {15, 0x3f3f3f, true},
  };
  for (const auto& c : cases) {
    // Starts each case from the default palette, so an accepted case can't affect the next one.
    FreshMode(Mode::Mode640x480);
    const auto before = s.palette;
    failures = 0;
    EXPECT_EQ(platform::SetPaletteEntry(c.attribute, c.value), c.ok) << c.value;
    EXPECT_EQ(failures, c.ok ? 0 : 1) << c.value;
    // A rejected value must leave the whole palette alone, not just the entry it was meant for.
    if (!c.ok) {
      EXPECT_EQ(s.palette, before) << c.value;
    }
  }
  platform::SetPaletteEntry(3, 63);
  EXPECT_EQ(s.palette[3], (std::array<uint8_t, 3>{63, 0, 0}));
  // The keep value is accepted without a failure and leaves the entry as the line above set it.
  EXPECT_TRUE(platform::SetPaletteEntry(3, platform::kKeepColour));
  EXPECT_EQ(s.palette[3], (std::array<uint8_t, 3>{63, 0, 0}));

  platform::SetMode(Mode::Mode320x200);
  EXPECT_TRUE(platform::SetPaletteEntry(255, platform::MakePaletteValue(1, 2, 3)));
  EXPECT_EQ(s.palette[255], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_FALSE(platform::SetPaletteEntry(256, 0));
  // Restores the defaults of the current mode, where entry 255 is black.
  platform::ResetPalette();
  EXPECT_EQ(s.palette[255], (std::array<uint8_t, 3>{0, 0, 0}));
}

// In 640x480 a colour above 15 becomes 15. In 320x200 only the low byte counts: 300 - 256 = 44,
// and -5 becomes 251. The exception is -1, which gives 15 and not the 255 its low byte would give;
// 15 is the foreground after a mode switch. The colour after this conversion is also the one kept
// as the drawing colour.
TEST_F(DisplayTest, ColourArgumentsPerMode) {
  struct Case {
    Mode mode;
    int colour;
    int expected;
  };
  const Case cases[] = {
      {Mode::Mode640x480, 7, 7},     {Mode::Mode640x480, 16, 15},  {Mode::Mode640x480, 300, 15},
      {Mode::Mode640x480, -1, 15},   {Mode::Mode320x200, -5, 251}, {Mode::Mode320x200, 300, 44},
      {Mode::Mode320x200, 200, 200}, {Mode::Mode320x200, -1, 15},
  };
  for (const auto& c : cases) {
    FreshMode(c.mode);
    EXPECT_TRUE(platform::SetPixel(3, 4, c.colour));
    EXPECT_EQ(platform::GetPixel(3, 4), c.expected) << c.colour;
    EXPECT_EQ(platform::DrawingColour(), c.expected) << c.colour;
  }
  FreshMode(Mode::Mode640x480);
  platform::SetForeground(0);
  platform::SetPixel(5, 5, 9);
  platform::SetPixel(5, 5);  // the default colour is the foreground: erases
  EXPECT_EQ(platform::GetPixel(5, 5), 0);
  EXPECT_EQ(platform::GraphicsCursor().x, 5);
}

// The corners may come in any order and both belong to the box: x 10 to 12 and y 10 to 11 make 3 *
// 2 = 6 pixels. The graphics cursor ends on the second point as given, here the upper left one,
// not on the larger coordinates.
TEST_F(DisplayTest, BoxesCoverBothCorners) {
  EXPECT_TRUE(platform::FillBox(Pt{12, 11}, Pt{10, 10}, 4));
  EXPECT_EQ(CountColour(4), 6);
  for (int y = 10; y <= 11; ++y)
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(platform::GetPixel(x, y), 4);
  EXPECT_EQ(platform::GraphicsCursor().x, 10);
  EXPECT_EQ(platform::GraphicsCursor().y, 10);

  // A box two rows high has no inside, so its outline is all 3 * 2 pixels.
  EXPECT_TRUE(platform::DrawBox(10, 20, 12, 21, 5));
  EXPECT_EQ(CountColour(5), 6);
  platform::DrawBox(100, 100, 109, 104, 6);
  // Two full rows of 10, and the two sides over the 3 rows between them: 26 pixels, with no corner
  // counted twice.
  EXPECT_EQ(CountColour(6), 2 * 10 + 2 * 3);
  EXPECT_EQ(platform::GetPixel(104, 102), 0);  // the inside stays
  EXPECT_EQ(platform::DrawingColour(), 6);
}

// With To::Offset the second point is relative to the first: (171,172) plus (0,100) ends at
// (171,272), which is 101 pixels as both ends are drawn.
TEST_F(DisplayTest, LinesWithOffsetsAndOmittedFirstPoint) {
  platform::DrawLine(Pt{171, 172}, Pt{0, 100}, 3, To::Offset);
  EXPECT_EQ(CountColour(3), 101);
  EXPECT_EQ(platform::GetPixel(171, 172), 3);
  EXPECT_EQ(platform::GetPixel(171, 272), 3);
  EXPECT_EQ(platform::GetPixel(171, 273), 0);

  // Without a first point the line starts at the graphics cursor, where the last one ended, and
  // paints that pixel again. The offset counts from there: 171 + 43 = 214, so 44 pixels.
  platform::DrawLine(std::nullopt, Pt{43, 0}, 2, To::Offset);
  EXPECT_EQ(CountColour(2), 44);
  EXPECT_EQ(platform::GetPixel(171, 272), 2);
  EXPECT_EQ(platform::GetPixel(214, 272), 2);
  EXPECT_EQ(platform::GraphicsCursor().x, 214);
  EXPECT_EQ(platform::GraphicsCursor().y, 272);

  platform::FillBox(std::nullopt, Pt{216, 274}, 1);  // from the cursor
  // From the cursor at (214,272) to (216,274) is 3 * 3 pixels.
  EXPECT_EQ(CountColour(1), 9);
}

// A line has one pixel for each step along its longer axis plus the starting one: (10,10) to
// (50,23) takes 40 steps and 41 pixels. The line from (7,7) to itself is the zero-step case and
// still draws one pixel.
TEST_F(DisplayTest, LinesIncludeBothEndsAndMatchTheirReverse) {
  const std::array<std::array<int, 4>, 6> lines = {{
      {10, 10, 50, 23},
      {10, 10, 23, 50},
      {300, 5, 200, 95},
      {7, 7, 7, 7},
      {0, 479, 639, 0},
      {40, 40, 80, 80},
  }};
  for (const auto& l : lines) {
    FreshMode(Mode::Mode640x480);
    platform::DrawLine(l[0], l[1], l[2], l[3], 9);
    const auto forward = PixelsOf(9);
    EXPECT_EQ(platform::GetPixel(l[0], l[1]), 9);
    EXPECT_EQ(platform::GetPixel(l[2], l[3]), 9);
    const int steps = std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1]));
    EXPECT_EQ(static_cast<int>(forward.size()), steps + 1);
    // Drawn from the other end, the line must choose the same pixels. If ties were rounded by
    // direction, a picture erased the other way round would leave stray dots.
    platform::DrawLine(l[2], l[3], l[0], l[1], 0);  // erasing backwards leaves nothing
    EXPECT_EQ(CountColour(9), 0) << l[0] << "," << l[1] << "-" << l[2] << "," << l[3];
  }
}

// Parts off the screen are dropped without a failure. From x -10 to 20 only 0 to 20 remain, 21
// pixels; the diagonal keeps (0,0) to (5,5), 6 pixels. Clipping must not move the visible part.
TEST_F(DisplayTest, DrawingClipsAtTheScreenEdges) {
  platform::DrawLine(-10, 5, 20, 5, 2);
  EXPECT_EQ(CountColour(2), 21);
  platform::DrawLine(-5, -5, 5, 5, 3);
  EXPECT_EQ(CountColour(3), 6);
  platform::DrawLine(-100000, 100, 100000, 100, 4);
  EXPECT_EQ(CountColour(4), 640);
  platform::FillBox(630, 470, 700, 900, 5);
  EXPECT_EQ(CountColour(5), 10 * 10);
  platform::DrawBox(-1, -1, 640, 480, 6);  // every edge is off the screen
  EXPECT_EQ(CountColour(6), 0);
  // A pixel off the screen still counts as a success and still moves the graphics cursor there,
  // although nothing is drawn.
  EXPECT_TRUE(platform::SetPixel(-3, 900, 7));
  EXPECT_EQ(CountColour(7), 0);
  EXPECT_EQ(platform::GraphicsCursor().y, 900);
  EXPECT_EQ(failures, 0);
}

// Off the screen the answer is -1, which no pixel can hold, and it isn't reported as a failure. In
// a text mode the same -1 does come with one.
TEST_F(DisplayTest, GetPixelOffTheScreen) {
  platform::SetPixel(0, 5, 3);
  EXPECT_EQ(platform::GetPixel(-1, 5), -1);
  EXPECT_EQ(platform::GetPixel(640, 5), -1);
  EXPECT_EQ(platform::GetPixel(0, 480), -1);
  EXPECT_EQ(platform::GetPixel(0, 5), 3);
  EXPECT_EQ(platform::GraphicsCursor().x, 0);  // reading does not move the cursor
  EXPECT_EQ(failures, 0);
}

TEST_F(DisplayTest, FloodFillStaysInsideDiagonalOutlines) {
  // A diamond of four Bresenham lines: diagonal steps touch only at corners.
  platform::DrawLine(200, 100, 300, 160, 14);
  // Each side starts at the cursor, the end of the side before, so the outline closes at (200,100)
  // without gaps.
  platform::DrawLine(std::nullopt, Pt{200, 220}, 14);
  platform::DrawLine(std::nullopt, Pt{100, 160}, 14);
  platform::DrawLine(std::nullopt, Pt{200, 100}, 14);
  platform::SetPixel(200, 150, 3);  // another colour inside is painted over
  const int outline = CountColour(14);

  // The fill may only step up, down, left and right. One that also stepped diagonally would slip
  // out between two outline pixels that touch at a corner and paint the whole screen.
  EXPECT_TRUE(platform::FloodFill(200, 160, 2, 14));
  EXPECT_EQ(CountColour(14), outline);
  EXPECT_EQ(platform::GetPixel(200, 150), 2);
  EXPECT_EQ(platform::GetPixel(0, 0), 0);
  EXPECT_EQ(platform::GetPixel(110, 110), 0);
  // Every filled pixel lies inside the diamond; the inside is complete.
  for (const Pt& p : PixelsOf(2)) {
    // The diamond has its centre at (200,160), reaching 100 across and 60 up and down. A point is
    // inside when |dx| / 100 + |dy| / 60 < 1, which times 6000 gives the left side here. The extra
    // 100, worth one row, allows for the rounding of the outline.
    ASSERT_LT(std::abs(p.x - 200) * 60 + std::abs(p.y - 160) * 100, 6000 + 100)
        << p.x << "," << p.y;
  }
  // The exact area is 2 * 100 * 60 = 12000; the bound leaves room for the pixels of the outline.
  EXPECT_GT(CountColour(2), 11000);
  EXPECT_EQ(platform::DrawingColour(), 2);
  EXPECT_EQ(platform::GraphicsCursor().x, 200);
}

// Only the border colour stops a fill. The line at x 15 already has the fill colour and cuts the
// box in two, so a fill that took its own colour for done would never reach x 11 to 14.
TEST_F(DisplayTest, FloodFillBorderDefaultAndRegionsHoldingTheFillColour) {
  platform::DrawBox(10, 10, 30, 30, 5);
  platform::DrawLine(15, 11, 15, 29, 4);  // fill colour inside, not a border
  EXPECT_TRUE(platform::FloodFill(20, 20, 4, 5));
  // The inside runs from 11 to 29 both ways. The outline of 4 * 20 = 80 pixels keeps its colour.
  EXPECT_EQ(CountColour(4), 19 * 19);
  EXPECT_EQ(CountColour(5), 80);

  FreshMode(Mode::Mode640x480);
  platform::DrawBox(10, 10, 30, 30, 6);
  EXPECT_TRUE(platform::FloodFill(20, 20, 6));  // border -1: the fill colour
  // The outline has the fill colour too, so the full 21 * 21 square is counted.
  EXPECT_EQ(CountColour(6), 21 * 21);

  const uint64_t version = platform::GetScreen().version;
  EXPECT_TRUE(platform::FloodFill(-1, 20, 6));  // a seed off the screen does nothing
  EXPECT_TRUE(platform::FloodFill(20, 480, 6));
  // A seed off the screen is accepted, but must not even mark the screen as changed.
  EXPECT_EQ(platform::GetScreen().version, version);

  EXPECT_TRUE(platform::FloodFill(0, 0, 1, 6));  // the whole outside, no recursion limit
  EXPECT_EQ(CountColour(1), 640 * 480 - 21 * 21);
}

// Measures the distance to the centre with one pixel of tolerance. This holds only in 640x480; in
// 320x200 circles are squashed.
bool OnCircle(Pt p, int cx, int cy, int r) {
  const double d = std::hypot(p.x - cx, p.y - cy);
  return std::abs(d - r) <= 1.0;
}

// Angles are radians, counted counter-clockwise from the right-hand point. As y grows downwards, 0
// to pi is the upper half. When the end is smaller than the start, the arc runs on through 0.
TEST_F(DisplayTest, CirclesAndArcs) {
  EXPECT_TRUE(platform::DrawCircle(320, 240, 50, 9));
  const auto circle = PixelsOf(9);
  for (const Pt& p : circle) ASSERT_TRUE(OnCircle(p, 320, 240, 50)) << p.x << "," << p.y;
  for (Pt p : {Pt{370, 240}, Pt{270, 240}, Pt{320, 190}, Pt{320, 290}})
    EXPECT_EQ(platform::GetPixel(p.x, p.y), 9);
  // A gapless outline has one pixel per column or row in each eighth of the circle: 8 * 50 * cos
  // 45 degrees is about 283.
  EXPECT_GT(circle.size(), 280u);
  EXPECT_EQ(platform::GraphicsCursor().x, 320);
  EXPECT_EQ(platform::GraphicsCursor().y, 240);

  FreshMode(Mode::Mode640x480);
  platform::DrawArc(320, 240, 50, 10, 0, kPi);  // the upper half
  for (const Pt& p : PixelsOf(10)) ASSERT_LE(p.y, 240);
  EXPECT_EQ(platform::GetPixel(370, 240), 10);
  EXPECT_EQ(platform::GetPixel(270, 240), 10);
  EXPECT_EQ(platform::GetPixel(320, 190), 10);
  // Not exactly half, since the arc includes both of its end points.
  EXPECT_NEAR(static_cast<double>(CountColour(10)), static_cast<double>(circle.size()) / 2.0, 4);

  FreshMode(Mode::Mode640x480);
  platform::DrawArc(320, 240, 50, 11, 3 * kPi / 2, 0);  // bottom point to right point
  for (const Pt& p : PixelsOf(11)) {
    ASSERT_GE(p.x, 320);
    ASSERT_GE(p.y, 240);
  }
  EXPECT_EQ(platform::GetPixel(320, 290), 11);
  EXPECT_EQ(platform::GetPixel(370, 240), 11);

  FreshMode(Mode::Mode640x480);
  platform::DrawArc(320, 240, 50, 12, kPi, kPi / 2);  // through 0: all but the upper-left
  // The arc goes left, bottom, right, top. The limits 319 and 239 instead of 320 and 240 leave one
  // pixel of room around its two end points.
  for (const Pt& p : PixelsOf(12)) ASSERT_FALSE(p.x < 319 && p.y < 239) << p.x << "," << p.y;
  EXPECT_EQ(platform::GetPixel(320, 290), 12);

  FreshMode(Mode::Mode640x480);
  platform::DrawCircle(320, 240, 0, 13);
  // Radius 0 is a single pixel, while a negative radius is rejected. The huge circle around (0,0)
  // passes nowhere near the screen and still succeeds.
  EXPECT_EQ(CountColour(13), 1);
  EXPECT_FALSE(platform::DrawCircle(320, 240, -1, 13));
  EXPECT_TRUE(platform::DrawCircle(0, 0, 32767, 13));
}

// The radius applies to x as given, and only y is scaled: 160 ± 50 across, but 100 ± 42 up and
// down.
TEST_F(DisplayTest, CirclesIn320x200AreSquashed) {
  FreshMode(Mode::Mode320x200);
  platform::DrawCircle(160, 100, 50, 40);
  EXPECT_EQ(platform::GetPixel(210, 100), 40);
  EXPECT_EQ(platform::GetPixel(110, 100), 40);
  EXPECT_EQ(platform::GetPixel(160, 58), 40);  // 50 x 0.832 = 41.6 -> 42
  EXPECT_EQ(platform::GetPixel(160, 142), 40);
  for (const Pt& p : PixelsOf(40)) ASSERT_GE(p.y, 58);
}

// Row 1 + i has colour i % 16, so a block drawn back one row or column off would show. The 80 rows
// hold each colour 5 times, hence 5 * 80 pixels of colour 5, and twice that once the copy stands
// beside the original.
TEST_F(DisplayTest, BlocksAreSavedAndDrawnBackExactly) {
  for (int i = 0; i < 80; ++i) platform::DrawLine(1, 1 + i, 80, 1 + i, i % 16);
  platform::BlockStore store(4002);
  ASSERT_TRUE(platform::SaveBlock(Pt{1, 1}, Pt{80, 80}, store));
  EXPECT_EQ(store.width, 80);
  EXPECT_EQ(store.height, 80);

  const auto& s = platform::GetScreen();
  const uint64_t version = s.version;
  // Unlike lines and boxes, a block isn't clipped: it must fit whole or nothing is drawn. At x 561
  // its last column would be 640; 560 with y 400 is the last place that fits, ending at (639,479).
  EXPECT_FALSE(platform::DrawBlock(640, 0, store));
  EXPECT_FALSE(platform::DrawBlock(561, 400, store));  // one column would fall off
  EXPECT_FALSE(platform::DrawBlock(0, -1, store));
  EXPECT_EQ(failures, 3);
  EXPECT_EQ(s.version, version);
  EXPECT_EQ(CountColour(5), 5 * 80);

  EXPECT_TRUE(platform::DrawBlock(560, 400, store));
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(platform::GetPixel(560, 400 + i), i % 16);
    EXPECT_EQ(platform::GetPixel(639, 400 + i), i % 16);
  }
  EXPECT_EQ(CountColour(5), 2 * 5 * 80);
}

// The limits match 4 bytes plus the pixels. In 640x480 a row takes four planes of whole bytes: 41
// pixels need 6 bytes per plane, so 41 * 24 + 4 = 988, and 80 pixels give 80 * 40 + 4 = 3204. In
// 320x200 each pixel is a byte: 41 * 41 + 4 = 1685. One less than that is refused, and the store
// stays empty.
TEST_F(DisplayTest, BlockStoreCapacity) {
  struct Case {
    Mode mode;
    int w, h, capacity;
    bool ok;
  };
  const Case cases[] = {
      {Mode::Mode640x480, 80, 80, 3204, true},  {Mode::Mode640x480, 80, 80, 3203, false},
      {Mode::Mode640x480, 41, 41, 988, true},   {Mode::Mode640x480, 41, 41, 987, false},
      {Mode::Mode320x200, 41, 41, 1685, true},  {Mode::Mode320x200, 41, 41, 1684, false},
      {Mode::Mode320x200, 80, 80, 4002, false},
  };
  for (const auto& c : cases) {
    FreshMode(c.mode);
    failures = 0;
    platform::BlockStore store(c.capacity);
    EXPECT_EQ(platform::SaveBlock(Pt{0, 0}, Pt{c.w - 1, c.h - 1}, store), c.ok) << c.capacity;
    EXPECT_EQ(store.width, c.ok ? c.w : 0);
    EXPECT_EQ(failures, c.ok ? 0 : 1);
  }
  FreshMode(Mode::Mode640x480);
  failures = 0;
  platform::BlockStore store(12004);
  EXPECT_FALSE(platform::SaveBlock(Pt{600, 0}, Pt{640, 40}, store));  // a corner off the screen
  EXPECT_FALSE(platform::SaveBlock(Pt{-1, 0}, Pt{39, 40}, store));
  // The two refused saves left the store empty, and an empty store can't be drawn.
  EXPECT_FALSE(platform::DrawBlock(0, 0, store));  // nothing saved
  EXPECT_EQ(failures, 3);
}

// Every drawing operation must return false, report exactly one failure under its own name, and
// leave the screen, the drawing colour and the store as they were. The GetPixel entry turns its -1
// into false to fit the table.
TEST_F(DisplayTest, DrawingIsRejectedInTextMode) {
  platform::SetMode(Mode::ModeText80x25);
  const auto& s = platform::GetScreen();
  const uint64_t version = s.version;
  platform::BlockStore store(4002);
  const int colour = platform::DrawingColour();
  struct Op {
    const char* name;
    bool (*run)(platform::BlockStore&);
  };
  const Op ops[] = {
      {"DrawLine", [](platform::BlockStore&) { return platform::DrawLine(1, 1, 5, 5, 3); }},
      {"DrawBox", [](platform::BlockStore&) { return platform::DrawBox(1, 1, 5, 5, 3); }},
      {"FillBox", [](platform::BlockStore&) { return platform::FillBox(1, 1, 5, 5, 3); }},
      {"SetPixel", [](platform::BlockStore&) { return platform::SetPixel(1, 1, 3); }},
      {"GetPixel", [](platform::BlockStore&) { return platform::GetPixel(1, 1) != -1; }},
      {"FloodFill", [](platform::BlockStore&) { return platform::FloodFill(1, 1, 3); }},
      {"DrawCircle", [](platform::BlockStore&) { return platform::DrawCircle(9, 9, 5, 3); }},
      {"DrawArc", [](platform::BlockStore&) { return platform::DrawArc(9, 9, 5, 3, 0, 1); }},
      {"SaveBlock",
       [](platform::BlockStore& b) {
         return platform::SaveBlock({0, 0}, {1, 1}, b);
       }},
      {"DrawBlock", [](platform::BlockStore& b) { return platform::DrawBlock(0, 0, b); }},
  };
  for (const auto& op : ops) {
    failures = 0;
    EXPECT_FALSE(op.run(store)) << op.name;
    EXPECT_EQ(failures, 1) << op.name;
    EXPECT_EQ(last_op, op.name);
  }
  EXPECT_EQ(s.version, version);
  EXPECT_EQ(platform::DrawingColour(), colour);
  EXPECT_EQ(store.width, 0);
}

// Frame boundaries are multiples of 1/60 s from time 0, rounded up to whole nanoseconds:
// 16666666.67 becomes 16666667. Each is worked out from its number. Adding the rounded length 60
// times would give 1000000020 instead of the exact second expected below.
TEST_F(DisplayTest, WaitRetraceWaitsForTheNextFrameBoundary) {
  static int safe_points = 0;
  safe_points = 0;
  platform::SetSafePointHandler([] { ++safe_points; });
  backend_.now_ns_ = 0;
  EXPECT_TRUE(platform::WaitRetrace());
  EXPECT_EQ(backend_.now_ns_, 16'666'667u);
  EXPECT_TRUE(platform::WaitRetrace());
  EXPECT_EQ(backend_.now_ns_, 33'333'334u);
  for (int i = 2; i < 60; ++i) platform::WaitRetrace();  // one frame per call
  EXPECT_EQ(backend_.now_ns_, 1'000'000'000u);
  EXPECT_EQ(safe_points, 60);
  EXPECT_EQ(backend_.waits_, 60);

  platform::SetMode(Mode::Mode320x200);
  // Just past the 70th boundary of a mode with 70 frames a second, so the wait has to go on to the
  // 71st.
  backend_.now_ns_ = 1'000'000'005;
  platform::WaitRetrace();
  EXPECT_EQ(backend_.now_ns_, 1'014'285'715u);  // 71 / 70 s, rounded up
}

// A mode switch marks the whole screen as changed, and MarkPresented clears the marks. After that
// each change raises the version and is covered by a rectangle whose corners are inclusive and
// already clipped to the screen.
TEST_F(DisplayTest, ChangeTracking) {
  const auto& s = platform::GetScreen();
  EXPECT_TRUE(s.fullDirty);
  platform::MarkPresented();
  EXPECT_FALSE(s.fullDirty);
  EXPECT_EQ(s.dirtyCount, 0);

  uint64_t version = s.version;
  platform::SetPixel(7, 9, 3);
  EXPECT_GT(s.version, version);
  ASSERT_EQ(s.dirtyCount, 1);
  EXPECT_EQ(s.dirty[0].x0, 7);
  EXPECT_EQ(s.dirty[0].y1, 9);

  platform::FillBox(600, 470, 700, 500, 3);
  ASSERT_EQ(s.dirtyCount, 2);
  EXPECT_EQ(s.dirty[1].x0, 600);
  EXPECT_EQ(s.dirty[1].x1, 639);
  EXPECT_EQ(s.dirty[1].y1, 479);

  // Many scattered changes stay within the limit and every one is covered.
  std::vector<Pt> changed;
  for (int i = 0; i < 200; ++i) {
    const Pt p{(i * 97) % 640, (i * 61) % 480};
    platform::SetPixel(p.x, p.y, 4);
    changed.push_back(p);
  }
  // How rectangles are joined to stay within the limit is left open. The loop below only asks that
  // each changed pixel lies in one of them, or that the whole screen is marked.
  EXPECT_LE(s.dirtyCount, platform::Screen::kMaxDirty);
  for (const Pt& p : changed) {
    bool covered = s.fullDirty;
    for (int i = 0; i < s.dirtyCount; ++i) {
      const auto& d = s.dirty[static_cast<size_t>(i)];
      covered = covered || (p.x >= d.x0 && p.x <= d.x1 && p.y >= d.y0 && p.y <= d.y1);
    }
    ASSERT_TRUE(covered) << p.x << "," << p.y;
  }

  platform::MarkPresented();
  version = s.version;
  platform::DrawLine(-50, -50, -10, -3, 5);  // entirely off the screen
  // Nothing visible changed, so the version must stay too.
  EXPECT_EQ(s.version, version);
  EXPECT_EQ(s.dirtyCount, 0);

  // A colour register change is a change of the pixels of that attribute (here: none).
  platform::SetPaletteEntry(5, 0x010101);
  // The version rises although no rectangle is added, because no pixel on the screen has colour 5.
  EXPECT_GT(platform::GetScreen().version, version);
  EXPECT_FALSE(s.fullDirty);
  EXPECT_EQ(s.dirtyCount, 0);
  platform::MarkPresented();
  platform::ClearScreen();
  EXPECT_TRUE(s.fullDirty);
}

// A rejected mode leaves the current one in place. The count reaches 3 with the foregrounds 16 and
// -2; the default colour is accepted and changes nothing.
TEST_F(DisplayTest, RejectionsWithoutAModeOrWithABadMode) {
  EXPECT_FALSE(platform::SetMode(Mode::None));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(platform::CurrentMode(), Mode::Mode640x480);
  EXPECT_FALSE(platform::SetForeground(16));
  EXPECT_FALSE(platform::SetForeground(-2));
  EXPECT_TRUE(platform::SetForeground(platform::kDefaultColour));  // no value: no change
  EXPECT_EQ(platform::Foreground(), 15);
  EXPECT_EQ(failures, 3);
}

}  // namespace
