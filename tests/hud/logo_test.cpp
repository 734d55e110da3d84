// The logo letters: closed outlines in their boxes, fills that stay inside, reuse elsewhere.
#include "hud/logo.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/screen_support.h"

namespace {

using hud_testing::CountIn;
using hud_testing::Pixel;

using LogoTest = hud_testing::ScreenTest;

TEST_F(LogoTest, LettersStandInTheirBoxesWithTheirFillsInside) {
  hud::DrawLogo(190, 70, 1, 2);
  hud_testing::Shot("logo");
  int outline_total = 0, fill_total = 0;
  for (const hud::LogoLetter& letter : hud::LogoLetters()) {
    SCOPED_TRACE(std::string(1, letter.letter));
    const int x0 = 190 + letter.left, x1 = x0 + letter.width - 1;
    EXPECT_EQ(Pixel(x0, 70), 1) << "the outline starts at the lower left corner";
    EXPECT_GT(CountIn(x0, 30, x0, 70, 1), 0) << "left edge";
    EXPECT_GT(CountIn(x1, 30, x1, 70, 1), 0) << "right edge";
    EXPECT_GT(CountIn(x0, 30, x1, 30, 1), 0) << "top line";
    EXPECT_GT(CountIn(x0, 70, x1, 70, 1), 0) << "base line";
    EXPECT_EQ(CountIn(x0 + 2, 68, x0 + 5, 68, 2), 4) << "filled near the lower left corner";
    const int fill = CountIn(x0, 30, x1, 70, 2);
    EXPECT_GT(fill, 4 * 41) << "a solid letter, not a sliver";
    outline_total += CountIn(x0, 30, x1, 70, 1);
    fill_total += fill;
  }
  // Nothing of any letter lies outside its own box: a fill that leaked would run over the screen.
  EXPECT_EQ(CountIn(0, 0, 639, 479, 1), outline_total);
  EXPECT_EQ(CountIn(0, 0, 639, 479, 2), fill_total);
  EXPECT_EQ(CountIn(190, 30, 451, 70, 1) + CountIn(190, 30, 451, 70, 2),
            outline_total + fill_total);
}

TEST_F(LogoTest, HolesOfORAndAStayUnfilled) {
  hud::DrawLogo(190, 70, 1, 2);
  const int holes[][2] = {{250 + 6, 50}, {275 + 30, 41}, {385 + 7, 50}};
  for (const auto& [x, y] : holes) EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
  // Between the letters the background stays as it was.
  for (const auto& [gap0, gap1] :
       {std::pair{241, 249}, {264, 274}, {326, 334}, {378, 384}, {399, 409}})
    EXPECT_EQ(CountIn(gap0, 30, gap1, 70, 0), (gap1 - gap0 + 1) * 41) << gap0;
}

TEST_F(LogoTest, FillsStayInsideOverTheLattice) {
  // Light and dark grey stripes under the letters: the fill paints over them but no further.
  for (int p = -480; p <= 640; p += 20) {
    platform::DrawLine(p, 0, p + 480, 480, 8);
    platform::DrawLine(p + 480, 0, p, 480, 7);
  }
  const std::vector<uint8_t> before = hud_testing::Pixels();
  hud::DrawLogo(190, 70, 1, 2);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 190 && x <= 451 && y >= 30 && y <= 70) continue;
      ASSERT_EQ(Pixel(x, y), before[static_cast<size_t>(y * 640 + x)]) << x << "," << y;
    }
  }
}

TEST_F(LogoTest, TheSameLettersDrawAnywhereAndInTheSmallMode) {
  // The logo of the farewell credits: 320x200, base line 80, letters from x 20, with fills
  // seeded two pixels above the base line near each letter's left edge.
  platform::SetMode(platform::Mode::Mode320x200);
  hud::DrawLogo(20, 80, 251, 252);
  const int ranges[][2] = {{20, 70}, {80, 93}, {105, 155}, {165, 207}, {215, 228}, {240, 281}};
  const int seeds[][2] = {{23, 78}, {83, 78}, {108, 78}, {167, 78}, {220, 78}, {243, 78}};
  for (int i = 0; i < 6; ++i) {
    const auto [x0, x1] = ranges[i];
    SCOPED_TRACE(x0);
    EXPECT_EQ(CountIn(x0, 40, x1, 80, 251) + CountIn(x0, 40, x1, 80, 252),
              CountIn(x0 - 4, 36, x1 + 4, 84, 251) + CountIn(x0 - 4, 36, x1 + 4, 84, 252));
    EXPECT_GT(CountIn(x0, 40, x0, 80, 251), 0);
    EXPECT_GT(CountIn(x1, 40, x1, 80, 251), 0);
    EXPECT_EQ(Pixel(seeds[i][0], seeds[i][1]), 252) << "the seed lies inside the letter";
  }
  EXPECT_EQ(CountIn(0, 0, 319, 199, 252), CountIn(20, 40, 281, 80, 252));
}

}  // namespace
