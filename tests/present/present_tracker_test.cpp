// The presenters' change tracker: exactly the pixels whose colour changed, in few rectangles
// that cover little more than them, and when a present is due at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "present/present_tracker.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::Mode;
using platform::PresentTracker;
using platform::Rect;

class PresentTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    testing_support::FreshMode(Mode::Mode640x480);
  }
  // Presents the screen as a presenter would: its candidates, compared with what was shown.
  const std::vector<Rect>& Present() {
    const platform::Screen& s = platform::GetScreen();
    std::array<uint32_t, 256> colours{};
    for (size_t i = 0; i < 256; ++i)
      colours[i] = uint32_t{s.palette[i][0]} | uint32_t{s.palette[i][1]} << 8 |
                   uint32_t{s.palette[i][2]} << 16;
    PresentTracker::Candidates(s, false, candidates_);
    tracker_.CollectIndexed(s.pixels.data(), s.width, s.height, colours.data(), candidates_,
                            rects_);
    tracker_.Presented(s, 0);
    platform::MarkPresented();
    return rects_;
  }
  static bool Inside(const std::vector<Rect>& rects, int x, int y) {
    for (const Rect& r : rects)
      if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
    return false;
  }

  testing_support::FakeBackend backend_;
  PresentTracker tracker_;
  std::vector<Rect> candidates_, rects_;
};

TEST_F(PresentTrackerTest, TheFirstPresentShowsEverythingThenOnlyWhatChanged) {
  platform::FillBox(10, 10, 20, 20, 4);
  EXPECT_EQ(tracker_.ChangedPixels(), 0u);
  Present();
  EXPECT_EQ(tracker_.ChangedPixels(), 640u * 480u);
  platform::FillBox(100, 50, 102, 51, 9);
  const auto& rects = Present();
  EXPECT_EQ(tracker_.ChangedPixels(), 6u);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].x0, 100);
  EXPECT_EQ(rects[0].y1, 51);
}

TEST_F(PresentTrackerTest, DrawingTheSamePictureAgainShowsNothing) {
  platform::FillBox(10, 10, 200, 200, 4);
  Present();
  platform::FillBox(10, 10, 200, 200, 4);
  EXPECT_TRUE(platform::GetScreen().dirtyCount > 0);
  EXPECT_TRUE(Present().empty());
  EXPECT_EQ(tracker_.ChangedPixels(), 0u);
}

// The title's case: thin diagonal strokes of a few colours all over the screen, recoloured on
// every frame. Only their pixels are shown, in rectangles that cover at most 5/2 of them and a
// little, with no fall-back to the whole screen however many there are.
TEST_F(PresentTrackerTest, ARecolouringShowsThePixelsOfThatColourAndLittleMore) {
  for (int i = 0; i < 300; ++i) {
    const int x = (i * 97) % 600, y = (i * 61) % 440;
    platform::DrawLine(x, y, x + 30, y + 20, 7 + i % 8);
  }
  platform::FillBox(0, 460, 639, 479, 2);
  Present();
  for (int c = 7; c <= 14; ++c) platform::SetPaletteEntry(c, 0x3f0000 + c);
  const auto& rects = Present();
  const uint64_t changed = tracker_.ChangedPixels();
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, 640u * 480u / 10);
  EXPECT_LE(tracker_.CoveredPixels(), changed * 5 / 2 + 8 * rects.size());
  EXPECT_FALSE(Inside(rects, 320, 470));  // colour 2 stays as it was
  const int x = (5 * 97) % 600, y = (5 * 61) % 440;
  EXPECT_TRUE(Inside(rects, x, y));
}

// Joined for row pieces, the same strokes come in rectangles that cover every changed pixel
// once, at most 29/10 of them, with fewer row pieces than the rectangles joined the usual way.
TEST_F(PresentTrackerTest, JoinedForRowPiecesTheStrokesStayWithinTheirBudget) {
  for (int i = 0; i < 300; ++i) {
    const int x = (i * 97) % 600, y = (i * 61) % 440;
    platform::DrawLine(x, y, x + 30, y + 20, 7 + i % 8);
  }
  Present();
  PresentTracker usual = tracker_;
  tracker_.JoinForRowPieces(true);
  for (int c = 7; c <= 14; ++c) platform::SetPaletteEntry(c, 0x3f0000 + c);
  const platform::Screen& s = platform::GetScreen();
  std::array<uint32_t, 256> colours{};
  for (size_t i = 0; i < 256; ++i)
    colours[i] = uint32_t{s.palette[i][0]} | uint32_t{s.palette[i][1]} << 8 |
                 uint32_t{s.palette[i][2]} << 16;
  std::vector<Rect> usual_rects;
  PresentTracker::Candidates(s, false, candidates_);
  usual.CollectIndexed(s.pixels.data(), s.width, s.height, colours.data(), candidates_,
                       usual_rects);
  const auto& rects = Present();
  const uint64_t changed = tracker_.ChangedPixels();
  EXPECT_EQ(changed, usual.ChangedPixels());
  EXPECT_LE(tracker_.CoveredPixels(), changed * 29 / 10);
  uint64_t area = 0;
  for (const Rect& r : rects) area += static_cast<uint64_t>((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1));
  EXPECT_EQ(area, tracker_.CoveredPixels());
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const uint8_t c = s.pixels[static_cast<size_t>(y * s.width + x)];
      if (c >= 7 && c <= 14) {
        ASSERT_TRUE(Inside(rects, x, y)) << x << "," << y;
      }
    }
  }
  // Row pieces: the spans of each row of the rectangles' union.
  const auto pieces = [&](const std::vector<Rect>& list) {
    std::vector<uint8_t> in(static_cast<size_t>(s.width * s.height), 0);
    for (const Rect& r : list) {
      for (int y = r.y0; y <= r.y1; ++y)
        std::fill_n(in.begin() + y * s.width + r.x0, r.x1 - r.x0 + 1, uint8_t{1});
    }
    int count = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const size_t at = static_cast<size_t>(y * s.width + x);
        count += in[at] && (x == 0 || !in[at - 1]);
      }
    }
    return count;
  };
  EXPECT_LT(pieces(rects), pieces(usual_rects));
}

TEST_F(PresentTrackerTest, APresentIsDueForADrawingOrAnotherPaletteOnly) {
  Present();
  const platform::Screen& s = platform::GetScreen();
  EXPECT_FALSE(tracker_.NeedsPresent(s, 0));
  platform::SetPaletteEntry(3, 0x3f);
  EXPECT_TRUE(tracker_.NeedsPresent(platform::GetScreen(), 0));
  EXPECT_TRUE(tracker_.PaletteChanged(platform::GetScreen()));
  Present();
  EXPECT_FALSE(tracker_.NeedsPresent(platform::GetScreen(), 0));
}

TEST_F(PresentTrackerTest, BlinkingTextIsDueEachHalfPeriod) {
  platform::SetMode(Mode::ModeText80x25);
  platform::SetTextCursor(1, 1, 1);
  tracker_.Presented(platform::GetScreen(), 0);
  const platform::Screen& s = platform::GetScreen();
  EXPECT_FALSE(tracker_.NeedsPresent(s, 1));
  EXPECT_EQ(tracker_.NextBlinkNs(s, 1), platform::kBlinkHalfPeriodNs);
  EXPECT_TRUE(tracker_.NeedsPresent(s, platform::kBlinkHalfPeriodNs));
}

}  // namespace
