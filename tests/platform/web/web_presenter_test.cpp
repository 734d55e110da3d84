// The browser backend's presenter: the bench's pixels as RGBA, only changed rectangles after the
// first picture, everything again after a palette change, the text screen's blinking.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/display.h"
#include "platform/render_rgb.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_glue_fake.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::Mode;
using platform::web::kBlinkHalfPeriodNs;
using platform::web::Presenter;

// How many pixels of the handed-over RGBA picture differ from the shared renderer's RGB.
int DifferencesFromRenderer(const web_fake::Present& p, bool blink_on = true) {
  // One flag sets both render options, so the comparison is against a picture with blinking things
  // either all shown or all hidden.
  const platform::RgbImage expected =
      platform::RenderRgb(platform::GetScreen(), platform::RenderOptions{blink_on, blink_on});
  EXPECT_EQ(p.width, expected.width);
  EXPECT_EQ(p.height, expected.height);
  int differ = 0;
  for (size_t i = 0; i < static_cast<size_t>(expected.width * expected.height); ++i) {
    // Four bytes per pixel here against three in the renderer's picture: pixel 2 compares bytes 8
    // to 10 with 6 to 8. Alpha must be 255, and a pixel counts once however many of its bytes
    // differ.
    differ += p.rgba[4 * i] != expected.rgb[3 * i] ||
              p.rgba[4 * i + 1] != expected.rgb[3 * i + 1] ||
              p.rgba[4 * i + 2] != expected.rgb[3 * i + 2] || p.rgba[4 * i + 3] != 255;
  }
  return differ;
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    // The page outlives each test, so an earlier test's presents and canvas would still be there
    // without this.
    web_fake::Reset();
    testing_support::FreshMode(Mode::Mode640x480);
  }
  // Goes through one full cycle: a present must be due, it is made, then the screen's changes are
  // marked as shown so that the next call starts from none. The reference is to the newest record
  // on the page; the tests finish with it before presenting again.
  const web_fake::Present& PresentNow(uint64_t now_ns = 0) {
    EXPECT_TRUE(presenter_.NeedsPresent(platform::GetScreen(), now_ns));
    presenter_.Present(platform::GetScreen(), now_ns);
    platform::MarkPresented();
    return web_fake::ThePage().presents.back();
  }
  testing_support::FakeBackend backend_;
  Presenter presenter_;
};

TEST_F(PresenterTest, GraphicsShowTheBenchsPixelsAndThenOnlyWhatChanged) {
  platform::FillBox(10, 10, 300, 200, 4);
  platform::DrawCircle(320, 240, 100, 14);
  const web_fake::Present& first = PresentNow();
  EXPECT_TRUE(first.rects.empty());  // the whole picture
  EXPECT_EQ(DifferencesFromRenderer(first), 0);
  // Same time and nothing drawn since, so no present is due.
  EXPECT_FALSE(presenter_.NeedsPresent(platform::GetScreen(), 0));

  platform::SetPixel(600, 400, 12);
  const web_fake::Present& next = PresentNow();
  ASSERT_EQ(next.rects.size(), 4u);
  // Position and size, not two corners: a single pixel has width and height 1.
  EXPECT_EQ(next.rects, (std::vector<int32_t>{600, 400, 1, 1}));
  // The handed-over picture is complete even when only one rectangle is marked, so all of its
  // pixels can be compared.
  EXPECT_EQ(DifferencesFromRenderer(next), 0);
}

TEST_F(PresenterTest, APaletteChangeRedrawsEverything) {
  platform::FillBox(0, 0, 99, 99, 3);
  PresentNow();
  // No pixel is drawn between the two presents; only the colour behind attribute 3 changes. The
  // component 63 comes out as 255 in the RGBA bytes.
  platform::SetPaletteEntry(3, platform::MakePaletteValue(63, 0, 0));
  const web_fake::Present& p = PresentNow();
  EXPECT_TRUE(p.rects.empty());
  EXPECT_EQ(DifferencesFromRenderer(p), 0);
  // The first four bytes are pixel 0,0, which lies inside the box filled above.
  EXPECT_EQ(p.rgba[0], 255);  // attribute 3 is pure red now
  EXPECT_EQ(p.rgba[1], 0);
}

// The same presenter goes from one mode to the next, and the helper checks the width and height of
// each picture as well as its pixels.
TEST_F(PresenterTest, EveryModeAtItsNativeSize) {
  testing_support::FreshMode(Mode::Mode320x200);
  platform::FillBox(5, 5, 50, 50, 200);
  EXPECT_EQ(DifferencesFromRenderer(PresentNow()), 0);
  platform::SetMode(Mode::Mode640x480);
  platform::SetMode(Mode::ModeText80x25);
  platform::Print("Hello", platform::PrintEnd::NewLine);
  EXPECT_EQ(DifferencesFromRenderer(PresentNow()), 0);
}

TEST_F(PresenterTest, TheTextCursorBlinks) {
  platform::SetMode(Mode::ModeText80x25);
  platform::Print("Name: ", platform::PrintEnd::Stay);
  platform::SetTextCursor(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(DifferencesFromRenderer(PresentNow(0)), 0);
  EXPECT_EQ(presenter_.NextBlinkNs(0), kBlinkHalfPeriodNs);
  // The boundary is exact: one nanosecond before the half period nothing is due, and at the half
  // period PresentNow expects a present.
  EXPECT_FALSE(presenter_.NeedsPresent(platform::GetScreen(), kBlinkHalfPeriodNs - 1));
  const web_fake::Present& off = PresentNow(kBlinkHalfPeriodNs);
  EXPECT_EQ(DifferencesFromRenderer(off, false), 0);
  // The same picture must differ from the one with the cursor shown; otherwise the check above
  // would also pass if the cursor were never drawn.
  EXPECT_GT(DifferencesFromRenderer(off, true), 0);

  platform::SetTextCursor(std::nullopt, std::nullopt, 0);
  // The time is the same as at the last present, so it is the switched-off cursor alone that makes
  // this one due.
  PresentNow(kBlinkHalfPeriodNs);
  EXPECT_EQ(presenter_.NextBlinkNs(kBlinkHalfPeriodNs), UINT64_MAX);  // nothing blinks now
}

}  // namespace
