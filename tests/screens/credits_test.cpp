// The credits: the palette gradient, the swirl field and its edge lines, the recolouring with its
// offsets, Esc and other keys during the recolouring, and the colour rotation until a key.
#include "screens/credits.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/introspection.h"
#include "support/pages_support.h"
#include "support/screen_fixture.h"

namespace {

using pages_support::kFrame320_ns;
using pages_support::kMs;
using pages_support::kSecond;
using pages_support::PixelOf;
using pages_support::RowText;
using pages_support::Snapshot;

using Register = std::array<uint8_t, 3>;

class CreditsTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetBackend(&frames_);
    // The page as it stands before the recolouring.
    platform::SetMode(platform::Mode::Mode320x200);
    screens::DrawCreditsPage();
    page_ = pages_support::Take();
    platform::SetMode(platform::Mode::ModeText80x25);  // where the exit screen calls it from
    frames_.on_wait = [this] {
      if (platform::CurrentMode() != platform::Mode::Mode320x200) return;
      frames_seen_.push_back({frames_.now_ns_, pages_support::Take()});
      EXPECT_EQ(platform::ScreenName(), "credits");
    };
  }
  // The swirl index at (x, y) plus the offset of the page's colour there, as a pixel holds it.
  int Recoloured(int x, int y) const {
    const int c = PixelOf(*page_, x, y);
    const int offset = c == 251 ? 128 : c == 252 ? 80 : c == 1 ? 50 : 0;
    return (screens::CreditsField(x, y) + offset) & 0xff;
  }
  static bool SamePalette(const platform::Screen& a, const platform::Screen& b) {
    return a.palette == b.palette;
  }
  struct Frame {
    uint64_t at_ns;
    Snapshot screen;
  };
  pages_support::FrameBackend frames_;
  Snapshot page_;
  std::vector<Frame> frames_seen_;
};

TEST_F(CreditsTest, ThePaletteStartsAsAGentleGradient) {
  platform::SetMode(platform::Mode::Mode320x200);
  screens::CreditsPalette(1.0f);
  const auto& pal = platform::GetScreen().palette;
  EXPECT_EQ(pal[0], (Register{56, 3, 53}));
  EXPECT_EQ(pal[50], (Register{29, 34, 63}));
  EXPECT_EQ(pal[128], (Register{29, 63, 34}));
  EXPECT_EQ(pal[255], (Register{56, 3, 53}));
}

TEST(CreditsField, EdgeLinesAndTheCentre) {
  struct Case {
    int x, y, v;
  };
  const Case cases[] = {
      {160, 100, 0},    // the centre: no angle, no ring
      {160, 99, -87},   // x = 160: the angle of dy / 0.1, not a right angle
      {160, 101, 88},   //
      {160, 0, -88},    // -599.5 rounds to -600, which keeps its sign modulo 256
      {160, 199, 163},  //
      {0, 100, 58},     // y = 100: angle 0, only the ring term 70 sin²(d / 14)
      {100, 100, 58},   //
      {319, 100, 61},   //
      {179, 0, -3},     // negative values stay negative here and wrap when drawn
      {181, 2, -1},     //
  };
  for (const Case& c : cases) EXPECT_EQ(screens::CreditsField(c.x, c.y), c.v) << c.x << "," << c.y;
  // The same value at a point and at its reflection through the centre (off the line x = 160).
  for (const auto& [x, y] : {std::pair{0, 0}, {17, 150}, {159, 3}, {100, 100}, {1, 199}})
    EXPECT_EQ(screens::CreditsField(x, y), screens::CreditsField(320 - x, 200 - y))
        << x << "," << y;
}

TEST_F(CreditsTest, TheCreditLinesAndTheLogoBeforeTheRecolouring) {
  const platform::Screen& s = *page_;
  EXPECT_EQ(RowText(s, 15), "       Programming:");
  EXPECT_EQ(RowText(s, 16), "                   The VORKAT team");
  EXPECT_EQ(RowText(s, 18), "       Testing:");
  EXPECT_EQ(RowText(s, 19), "                   The VORKAT team");
  EXPECT_EQ(RowText(s, 21), "       Graphics:");
  EXPECT_EQ(RowText(s, 22), "                   The VORKAT team");
  for (const auto& [x, y] :
       {std::pair{23, 78}, {83, 78}, {108, 78}, {167, 78}, {220, 78}, {243, 78}})
    EXPECT_EQ(PixelOf(s, x, y), 252) << x;
  EXPECT_EQ(PixelOf(s, 20, 80), 251);
  int text = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) text += PixelOf(s, x, y) == 1;
  EXPECT_GT(text, 0);
}

TEST_F(CreditsTest, OtherKeysDuringTheRecolouringAreIgnoredAndAKeyEndsTheRotation) {
  frames_.ScheduleKey(1 * kSecond, "x");
  frames_.ScheduleKey(4 * kSecond, "y");
  screens::ShowCredits();
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_GE(frames_.now_ns_, 4 * kSecond);
  EXPECT_LE(frames_.now_ns_, 4 * kSecond + kFrame320_ns);

  // A row per frame: 201 frames of recolouring (about 2.9 s), then the colours turn.
  ASSERT_GT(frames_seen_.size(), 202u);
  const platform::Screen& first = *frames_seen_.front().screen;
  for (size_t i = 0; i < 201; ++i)
    ASSERT_TRUE(SamePalette(*frames_seen_[i].screen, first)) << "frame " << i;
  EXPECT_FALSE(SamePalette(*frames_seen_[201].screen, first));
  EXPECT_NEAR(static_cast<double>(frames_seen_[201].at_ns) / kSecond, 201.0 / 70, 0.02);
  EXPECT_EQ(first.palette[0], (Register{56, 3, 53}));

  // Left half from the top, right half from the bottom at the same time.
  const platform::Screen& halfway = *frames_seen_[100].screen;
  EXPECT_EQ(PixelOf(halfway, 0, 99), Recoloured(0, 99));
  EXPECT_EQ(PixelOf(halfway, 319, 101), Recoloured(319, 101));
  EXPECT_EQ(PixelOf(halfway, 0, 150), PixelOf(*page_, 0, 150));
  EXPECT_EQ(PixelOf(halfway, 319, 50), PixelOf(*page_, 319, 50));

  // At the end every pixel holds the swirl plus the offset of its colour (-3 wraps to 253).
  const platform::Screen& last = *frames_seen_.back().screen;
  pages_support::Shot(last, "credits");
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(PixelOf(last, x, y), Recoloured(x, y)) << x << "," << y;
  EXPECT_EQ(PixelOf(last, 179, 0), 253);
  EXPECT_EQ(PixelOf(last, 181, 2), 255);  // -1 wraps too; it does not mean the default colour
  EXPECT_EQ(PixelOf(last, 160, 100), PixelOf(*page_, 160, 100) == 1 ? 50 : 0);
  // The colours keep turning frame by frame until the key.
  const platform::Screen& later = *frames_seen_[frames_seen_.size() - 2].screen;
  EXPECT_NE(later.palette, last.palette);
}

TEST_F(CreditsTest, EscDuringTheRecolouringLeavesAtOnceWithoutRotation) {
  frames_.ScheduleKey(1 * kSecond, "\x1b");
  screens::ShowCredits();
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_LE(frames_.now_ns_, 1 * kSecond + kFrame320_ns);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  ASSERT_FALSE(frames_seen_.empty());
  const platform::Screen& last = *frames_seen_.back().screen;
  for (const Frame& f : frames_seen_)
    EXPECT_TRUE(SamePalette(*f.screen, *frames_seen_.front().screen)) << "no rotation";
  // About a third of the rows are done; the rest is as drawn.
  EXPECT_EQ(PixelOf(last, 0, 10), Recoloured(0, 10));
  EXPECT_EQ(PixelOf(last, 319, 190), Recoloured(319, 190));
  EXPECT_EQ(PixelOf(last, 0, 199), PixelOf(*page_, 0, 199));
  EXPECT_EQ(PixelOf(last, 319, 0), PixelOf(*page_, 319, 0));
}

}  // namespace
