// The change tracker on a picture of which only colours change: the same rectangles as comparing
// every candidate pixel, found from where each colour lies, and kept for a colour set seen again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "present/present_tracker.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::MakePaletteValue;
using platform::Mode;
using platform::PresentTracker;
using platform::Rect;

std::vector<std::array<int, 4>> Corners(const std::vector<Rect>& rects) {
  std::vector<std::array<int, 4>> out;
  for (const Rect& r : rects) out.push_back({r.x0, r.y0, r.x1, r.y1});
  return out;
}

class PresentTrackerRecolourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    testing_support::FreshMode(Mode::Mode640x480);
    platform::FillBox(platform::Pt{0, 0}, platform::Pt{639, 479}, 1);
    for (int i = 0; i < 40; ++i) {
      // Streaks of colours 7..10 over a background, some of them touching.
      const int x = 13 * i % 600, y = 29 * i % 440;
      platform::FillBox(platform::Pt{x, y}, platform::Pt{x + 3 + i % 5, y + 30}, 7 + i % 4);
    }
    Present();
  }

  // Presents the screen with both trackers: `usual_` compares the screen's candidates, `fast_`
  // takes the pixels of the changed colours when nothing was drawn. Both must find the same.
  // Returns the list id of `fast_`.
  uint64_t Present() {
    const platform::Screen& s = platform::GetScreen();
    std::array<uint32_t, 256> colours{};
    std::array<bool, 256> changed{};
    for (size_t i = 0; i < 256; ++i) {
      colours[i] = uint32_t{s.palette[i][0]} | uint32_t{s.palette[i][1]} << 8 |
                   uint32_t{s.palette[i][2]} << 16;
      changed[i] = colours[i] != colours_[i];
    }
    colours_ = colours;
    PresentTracker::Candidates(s, false, candidates_);
    usual_.CollectIndexed(s.pixels.data(), s.width, s.height, colours.data(), candidates_,
                          usual_rects_);
    const bool still = presented_ && !s.fullDirty && s.dirtyCount == 0;
    if (still) {
      fast_.CollectRecoloured(s.pixels.data(), s.width, s.height, colours.data(), changed,
                              fast_rects_);
    } else {
      fast_.CollectIndexed(s.pixels.data(), s.width, s.height, colours.data(), candidates_,
                           fast_rects_);
    }
    EXPECT_EQ(fast_.ChangedPixels(), usual_.ChangedPixels());
    EXPECT_EQ(fast_.CoveredPixels(), usual_.CoveredPixels());
    EXPECT_EQ(Corners(fast_rects_), Corners(usual_rects_));
    EXPECT_EQ(fast_.LastListId() != 0, still);
    usual_.Presented(s, 0);
    fast_.Presented(s, 0);
    platform::MarkPresented();
    presented_ = true;
    return fast_.LastListId();
  }

  testing_support::FakeBackend backend_;
  PresentTracker usual_, fast_;
  std::array<uint32_t, 256> colours_{};
  bool presented_ = false;
  std::vector<Rect> candidates_, usual_rects_, fast_rects_;
};

TEST_F(PresentTrackerRecolourTest, AColourChangeAfterADrawingFindsItsPixels) {
  platform::SetPaletteEntry(7, MakePaletteValue(63, 0, 0));
  EXPECT_NE(Present(), 0u);
  EXPECT_GT(usual_.ChangedPixels(), 0u);
}

TEST_F(PresentTrackerRecolourTest, TheSameColourSetAgainGivesTheSameListAndADifferentOneAnother) {
  platform::SetPaletteEntry(7, MakePaletteValue(63, 0, 0));
  platform::SetPaletteEntry(8, MakePaletteValue(0, 63, 0));
  const uint64_t first = Present();
  platform::SetPaletteEntry(7, MakePaletteValue(0, 0, 63));
  platform::SetPaletteEntry(8, MakePaletteValue(63, 63, 0));
  EXPECT_EQ(Present(), first);
  platform::SetPaletteEntry(9, MakePaletteValue(10, 20, 30));
  const uint64_t other = Present();
  EXPECT_NE(other, first);
  // Nothing changed: nothing found, and the sets before still come back.
  EXPECT_NE(Present(), 0u);
  EXPECT_EQ(usual_.ChangedPixels(), 0u);
  platform::SetPaletteEntry(9, MakePaletteValue(1, 2, 3));
  EXPECT_EQ(Present(), other);
}

// Joined for row pieces (many runs), the pixels of a colour set come in the same rectangles both
// ways, within 29/10 of them, and again for the same set.
TEST_F(PresentTrackerRecolourTest, JoinedForRowPiecesBothWaysGiveTheSameRectangles) {
  usual_.JoinForRowPieces(true);
  fast_.JoinForRowPieces(true);
  platform::SetPaletteEntry(7, MakePaletteValue(63, 0, 0));
  platform::SetPaletteEntry(9, MakePaletteValue(0, 63, 0));
  const uint64_t first = Present();
  EXPECT_NE(first, 0u);
  EXPECT_LE(fast_.CoveredPixels(), fast_.ChangedPixels() * 29 / 10);
  const std::vector<Rect> rects = fast_rects_;
  platform::SetPaletteEntry(7, MakePaletteValue(0, 0, 63));
  platform::SetPaletteEntry(9, MakePaletteValue(63, 63, 0));
  EXPECT_EQ(Present(), first);
  EXPECT_EQ(Corners(fast_rects_), Corners(rects));
}

TEST_F(PresentTrackerRecolourTest, ADrawingInBetweenIsFoundByComparingAndCountsAfterwards) {
  platform::SetPaletteEntry(7, MakePaletteValue(63, 0, 0));
  const uint64_t before = Present();
  // A new streak of colour 7 where there was background, and one of the background over one.
  platform::FillBox(platform::Pt{620, 450}, platform::Pt{630, 470}, 7);
  platform::FillBox(platform::Pt{0, 0}, platform::Pt{20, 40}, 1);
  EXPECT_EQ(Present(), 0u);
  platform::SetPaletteEntry(7, MakePaletteValue(0, 63, 0));
  const uint64_t after = Present();
  EXPECT_NE(after, 0u);
  EXPECT_NE(after, before);
  bool found = false;
  for (const Rect& r : fast_rects_) found = found || (r.x0 <= 625 && r.x1 >= 625 && r.y0 <= 460);
  EXPECT_TRUE(found);
  // Forgetting what was shown (a resize, a new window): the whole picture, compared again.
  usual_.Invalidate();
  fast_.Invalidate();
  platform::SetPaletteEntry(7, MakePaletteValue(1, 1, 1));
  const platform::Screen& s = platform::GetScreen();
  std::array<bool, 256> changed{};
  changed[7] = true;
  fast_.CollectRecoloured(s.pixels.data(), s.width, s.height, colours_.data(), changed,
                          fast_rects_);
  EXPECT_EQ(fast_.LastListId(), 0u);
  EXPECT_EQ(fast_.ChangedPixels(), 640u * 480u);
}

}  // namespace
