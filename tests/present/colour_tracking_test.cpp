// Colour register changes as changes of the pixels drawn in that attribute.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::Mode;
using platform::Rect;

// The rectangles to look at: the changed ones and the recoloured ones.
std::vector<Rect> Marked(const platform::Screen& s) {
  std::vector<Rect> rects(s.dirty.begin(), s.dirty.begin() + s.dirtyCount);
  rects.insert(rects.end(), s.recoloured.begin(), s.recoloured.end());
  return rects;
}

bool Covered(const platform::Screen& s, int x, int y) {
  if (s.fullDirty) return true;
  for (const Rect& d : Marked(s)) {
    if (x >= d.x0 && x <= d.x1 && y >= d.y0 && y <= d.y1) return true;
  }
  return false;
}

int64_t DirtyArea(const platform::Screen& s) {
  int64_t area = 0;
  for (const Rect& d : Marked(s)) area += int64_t{d.x1 - d.x0 + 1} * (d.y1 - d.y0 + 1);
  return area;
}

class ColourTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    testing_support::FreshMode(Mode::Mode640x480);
  }
  // Presents, changes register `attribute` and returns the screen with what to present.
  const platform::Screen& Recolour(int attribute, int value = 0x3f0000) {
    platform::MarkPresented();
    platform::SetPaletteEntry(attribute, value);
    return platform::GetScreen();
  }
  testing_support::FakeBackend backend_;
};

TEST_F(ColourTracking, OnlyTheTilesWithThatAttributeArePresented) {
  platform::FillBox(100, 100, 109, 105, 9);
  platform::FillBox(300, 0, 639, 479, 2);
  platform::SetPixel(20, 400, 9);
  const uint64_t version = platform::GetScreen().version;
  const auto& s = Recolour(9);
  EXPECT_GT(s.version, version);
  ASSERT_FALSE(s.fullDirty);
  for (int y = 100; y <= 105; ++y)
    for (int x = 100; x <= 109; ++x) ASSERT_TRUE(Covered(s, x, y)) << x << "," << y;
  EXPECT_TRUE(Covered(s, 20, 400));
  EXPECT_FALSE(Covered(s, 400, 300));  // colour 2
  EXPECT_FALSE(Covered(s, 20, 300));   // colour 0
  EXPECT_LE(DirtyArea(s), 2 * 16 * 16);
}

TEST_F(ColourTracking, PixelsDrawnOverNoLongerCount) {
  platform::FillBox(200, 200, 240, 240, 9);
  platform::MarkPresented();
  platform::FillBox(200, 200, 240, 240, 4);
  const auto& s = Recolour(9);
  EXPECT_FALSE(s.fullDirty);
  EXPECT_TRUE(Marked(s).empty());
  EXPECT_TRUE(Covered(Recolour(4), 220, 220));
}

TEST_F(ColourTracking, ARecolouringOfMostOfTheScreenPresentsAllOfIt) {
  platform::FillBox(0, 0, 639, 400, 3);
  EXPECT_TRUE(Recolour(3).fullDirty);
  // ResetPalette changes only the registers that differ: 3 here, on most of the screen.
  platform::MarkPresented();
  platform::ResetPalette();
  EXPECT_TRUE(platform::GetScreen().fullDirty);
  // And none after that.
  platform::MarkPresented();
  platform::ResetPalette();
  EXPECT_FALSE(platform::GetScreen().fullDirty);
  EXPECT_TRUE(Marked(platform::GetScreen()).empty());
}

// Streaks of colours 7..14 amid others, as on the title screen: the cycling of 7..14 marks
// every pixel of them, and little of the rest of the screen.
TEST_F(ColourTracking, SeveralRegistersAtOnceMarkOnlyTheirTiles) {
  std::vector<platform::Pt> cycled;
  for (int i = 0; i < 60; ++i) {
    const int colour = 1 + i % 15;
    const int x = 160 + (i * 37) % 300, y = 120 + (i * 53) % 220;
    platform::DrawLine(x, y, x + 12, y + 5, colour);
    if (colour >= 7 && colour <= 14) cycled.push_back({x, y});
  }
  platform::MarkPresented();
  for (int c = 7; c <= 14; ++c) platform::SetPaletteEntry(c, 0x000000);
  const auto& s = platform::GetScreen();
  ASSERT_FALSE(s.fullDirty);
  EXPECT_FALSE(s.recoloured.empty());
  for (const platform::Pt& p : cycled) EXPECT_TRUE(Covered(s, p.x, p.y));
  EXPECT_FALSE(Covered(s, 10, 10));
  EXPECT_FALSE(Covered(s, 630, 470));
  EXPECT_LT(DirtyArea(s), 640 * 480 / 4);
}

// Hundreds of separate places in a recoloured colour: still only their tiles, however many.
TEST_F(ColourTracking, ScatteredPixelsOfOneColourNeverMarkTheWholeScreen) {
  for (int y = 4; y < 480; y += 24)
    for (int x = 4; x < 640; x += 24) platform::SetPixel(x, y, 9);
  const auto& s = Recolour(9);
  ASSERT_FALSE(s.fullDirty);
  EXPECT_GT(s.recoloured.size(), 128u);
  EXPECT_TRUE(Covered(s, 28, 28));
  EXPECT_FALSE(Covered(s, 16, 16));
  EXPECT_LE(DirtyArea(s), int64_t{64} * 27 * 20);
}

// A thin stroke is marked along its rows, not as the tiles it crosses, also where a tile holds
// many colours.
TEST_F(ColourTracking, AStrokeIsMarkedAlongItsPixelsNotAsWholeTiles) {
  platform::DrawLine(100, 100, 300, 180, 9);
  for (int c = 1; c <= 12; ++c) platform::SetPixel(200 + c % 4, 140 + c / 4, c);  // a busy tile
  const auto& s = Recolour(9);
  ASSERT_FALSE(s.fullDirty);
  int64_t strokes = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (s.pixels[static_cast<size_t>(y * s.width + x)] != 9) continue;
      ++strokes;
      ASSERT_TRUE(Covered(s, x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(strokes, 190);
  EXPECT_LE(DirtyArea(s), 2 * strokes);
  EXPECT_FALSE(Covered(s, 201, 141));  // colour 5 in the busy tile
}

// A cycling recolours some of the same registers frame after frame: each time their pixels,
// and after a drawing the new ones too.
TEST_F(ColourTracking, RepeatedRecolouringsFollowWhatIsDrawnMeanwhile) {
  platform::FillBox(10, 10, 19, 19, 9);
  platform::FillBox(40, 10, 49, 19, 10);
  platform::SetPixel(300, 300, 5);
  platform::MarkPresented();
  platform::SetPaletteEntry(9, 0x3f);
  platform::SetPaletteEntry(10, 0x3f);
  EXPECT_TRUE(Covered(platform::GetScreen(), 45, 15));
  EXPECT_TRUE(Covered(Recolour(9, 0x01), 15, 15));
  EXPECT_TRUE(Covered(Recolour(10, 0x02), 45, 15));
  platform::SetPixel(200, 100, 9);
  const auto& s = Recolour(9, 0x03);
  EXPECT_TRUE(Covered(s, 200, 100));
  EXPECT_TRUE(Covered(s, 12, 18));
  EXPECT_FALSE(Covered(s, 300, 300));
}

TEST_F(ColourTracking, EveryAttributeOfThe256ColourMode) {
  testing_support::FreshMode(Mode::Mode320x200);
  platform::SetPixel(300, 190, 200);
  platform::SetPixel(5, 5, 201);
  const auto& s = Recolour(200);
  EXPECT_FALSE(s.fullDirty);
  EXPECT_TRUE(Covered(s, 300, 190));
  EXPECT_FALSE(Covered(s, 5, 5));
}

TEST_F(ColourTracking, TheTextScreenIsPresentedWholeAfterARecolouring) {
  platform::SetMode(Mode::ModeText80x25);
  EXPECT_TRUE(Recolour(1).fullDirty);
}

TEST_F(ColourTracking, WithoutTrackingOnlyTheVersionGrows) {
  platform::SetChangeTracking(false);
  platform::MarkPresented();
  const auto& s = platform::GetScreen();
  const uint64_t version = s.version;
  platform::SetPixel(3, 3, 5);
  platform::SetPaletteEntry(5, 0x3f);
  EXPECT_EQ(platform::GetScreen().version, version + 2);
  EXPECT_EQ(s.dirtyCount, 0);
  EXPECT_FALSE(s.fullDirty);
  // Switched on again, everything counts as changed.
  platform::SetChangeTracking(true);
  EXPECT_TRUE(s.fullDirty);
  // And the tiles are counted afresh: the pixel of colour 5 drawn meanwhile is found.
  EXPECT_TRUE(Covered(Recolour(5, 0x3f3f), 3, 3));
  EXPECT_FALSE(Covered(platform::GetScreen(), 300, 300));
}

}  // namespace

namespace {

// A presenter that finds recoloured pixels itself gets no rectangles for a colour change over a
// still picture; a drawing before the present brings the change's rectangles back.
TEST_F(ColourTracking, APresenterThatFindsRecolouredPixelsGetsThemOnlyAfterADrawing) {
  struct Finds {
    Finds() { platform::SetPresenterFindsRecoloured(true); }
    ~Finds() { platform::SetPresenterFindsRecoloured(false); }
  } finds;
  platform::FillBox(100, 100, 109, 105, 9);
  const auto& s = Recolour(9);
  EXPECT_FALSE(s.fullDirty);
  EXPECT_TRUE(Marked(s).empty());
  platform::SetPixel(500, 400, 3);
  const auto& drawn = platform::GetScreen();
  EXPECT_TRUE(Covered(drawn, 105, 102));
  EXPECT_TRUE(Covered(drawn, 500, 400));
  EXPECT_FALSE(Covered(drawn, 300, 300));
  // Presented: nothing waits any more.
  EXPECT_TRUE(Marked(Recolour(4)).empty());
}

}  // namespace
