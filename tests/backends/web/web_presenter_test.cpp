// The browser backend's presenter: the bench's pixels as RGBA, only changed rectangles after the
// first picture (also after a colour change), the text screen's blinking, and the picture scaled
// sharply to the canvas's size on the page where whole factors do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/web/web_backend.h"
#include "backends/web/web_glue_fake.h"
#include "machine/display.h"
#include "present/render_rgb.h"
#include "present/scaler.h"
#include "support/display_helpers.h"
#include "support/fake_backend.h"

namespace {

using platform::kBlinkHalfPeriodNs;
using platform::Mode;
using platform::web::Presenter;

// How many pixels of the handed-over RGBA picture differ from the shared renderer's RGB.
int DifferencesFromRenderer(const web_fake::Present& p, bool blink_on = true) {
  const platform::RgbImage expected =
      platform::RenderRgb(platform::GetScreen(), platform::RenderOptions{blink_on, blink_on});
  EXPECT_EQ(p.width, expected.width);
  EXPECT_EQ(p.height, expected.height);
  int differ = 0;
  for (size_t i = 0; i < static_cast<size_t>(expected.width * expected.height); ++i) {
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
    web_fake::Reset();
    testing_support::FreshMode(Mode::Mode640x480);
  }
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
  EXPECT_FALSE(presenter_.NeedsPresent(platform::GetScreen(), 0));

  platform::SetPixel(600, 400, 12);
  const web_fake::Present& next = PresentNow();
  ASSERT_EQ(next.rects.size(), 4u);
  EXPECT_EQ(next.rects, (std::vector<int32_t>{600, 400, 1, 1}));
  EXPECT_EQ(DifferencesFromRenderer(next), 0);
}

TEST_F(PresenterTest, AColourChangeRedrawsOnlyThePixelsOfThatColour) {
  platform::FillBox(0, 0, 99, 99, 3);
  PresentNow();
  platform::SetPaletteEntry(3, platform::MakePaletteValue(63, 0, 0));
  const web_fake::Present& p = PresentNow();
  EXPECT_EQ(DifferencesFromRenderer(p), 0);
  EXPECT_EQ(p.rgba[0], 255);  // attribute 3 is pure red now
  EXPECT_EQ(p.rgba[1], 0);
  ASSERT_FALSE(p.rects.empty());
  for (size_t r = 0; r + 3 < p.rects.size(); r += 4) {
    EXPECT_LT(p.rects[r] + p.rects[r + 2], 120);  // near the box, never the whole screen
    EXPECT_LT(p.rects[r + 1] + p.rects[r + 3], 120);
  }
  // A register that no pixel shows changes nothing on the canvas.
  const size_t presents = web_fake::ThePage().presents.size();
  platform::SetPaletteEntry(12, platform::MakePaletteValue(0, 63, 0));
  presenter_.Present(platform::GetScreen(), 0);
  EXPECT_EQ(web_fake::ThePage().presents.size(), presents);
}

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
  EXPECT_FALSE(presenter_.NeedsPresent(platform::GetScreen(), kBlinkHalfPeriodNs - 1));
  const web_fake::Present& off = PresentNow(kBlinkHalfPeriodNs);
  EXPECT_EQ(DifferencesFromRenderer(off, false), 0);
  EXPECT_GT(DifferencesFromRenderer(off, true), 0);

  platform::SetTextCursor(std::nullopt, std::nullopt, 0);
  PresentNow(kBlinkHalfPeriodNs);
  EXPECT_EQ(presenter_.NextBlinkNs(kBlinkHalfPeriodNs), UINT64_MAX);  // nothing blinks now
}

// The canvas the page holds now, as its presents built it up, against the shared renderer's
// picture scaled sharply to the canvas's size (or native, when the size is its own).
int CanvasDifferencesFromScaledRenderer(bool blink_on = true) {
  const web_fake::Canvas& canvas = web_fake::ThePage().canvas;
  const platform::RgbImage native =
      platform::RenderRgb(platform::GetScreen(), platform::RenderOptions{blink_on, blink_on});
  std::vector<uint32_t> source(static_cast<size_t>(native.width * native.height));
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = uint32_t{native.rgb[3 * i]} | uint32_t{native.rgb[3 * i + 1]} << 8 |
                uint32_t{native.rgb[3 * i + 2]} << 16 | 0xff000000u;
  }
  std::vector<uint32_t> expected(static_cast<size_t>(canvas.width * canvas.height));
  platform::Scaler scaler;
  scaler.Configure(native.width, native.height, canvas.width, canvas.height,
                   platform::Scaling::Sharp);
  scaler.Scale(source.data(), native.width,
               platform::Rect{0, 0, canvas.width - 1, canvas.height - 1}, expected.data(),
               canvas.width);
  int differ = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint32_t e = expected[i];
    const uint8_t* c = canvas.rgba.data() + 4 * i;
    differ +=
        c[0] != (e & 0xff) || c[1] != (e >> 8 & 0xff) || c[2] != (e >> 16 & 0xff) || c[3] != 255;
  }
  return differ;
}

struct SizeCase {
  const char* name;
  Mode mode;
  int displayW, displayH;
  int canvasW, canvasH;  // what the canvas holds
};

class PresenterSizeTest : public PresenterTest, public ::testing::WithParamInterface<SizeCase> {};

// Whole factors keep the native picture (the page enlarges it); along an axis without one the
// picture is scaled to exactly the canvas's size on the page, and later changes redraw only
// their part.
TEST_P(PresenterSizeTest, TheCanvasHoldsTheSharpPictureAtItsSize) {
  const SizeCase& c = GetParam();
  testing_support::FreshMode(c.mode);
  if (c.mode == Mode::ModeText80x25) {
    platform::Print("Lorem ipsum \xdb\xb0\xc4\xc5", platform::PrintEnd::NewLine);
  } else {
    platform::FillBox(3, 3, 150, 120, 9);
    platform::DrawCircle(200, 150, 60, 14);
  }
  presenter_.SetDisplaySize(c.displayW, c.displayH);
  const web_fake::Present& first = PresentNow();
  EXPECT_EQ(first.width, c.canvasW);
  EXPECT_EQ(first.height, c.canvasH);
  EXPECT_TRUE(first.rects.empty());
  EXPECT_EQ(CanvasDifferencesFromScaledRenderer(), 0);

  if (c.mode == Mode::ModeText80x25) {
    platform::SetTextCursor(10, 40, 0);
    platform::Print("x", platform::PrintEnd::Stay);
  } else {
    platform::SetPixel(101, 77, 12);
  }
  const web_fake::Present& next = PresentNow();
  ASSERT_FALSE(next.rects.empty());
  int64_t area = 0;
  for (size_t r = 0; r + 3 < next.rects.size(); r += 4) {
    area += int64_t{next.rects[r + 2]} * next.rects[r + 3];
  }
  EXPECT_LT(area * 50, int64_t{c.canvasW} * c.canvasH);  // a small part of the canvas
  EXPECT_EQ(CanvasDifferencesFromScaledRenderer(), 0);

  // Another size on the page: everything again, at that size.
  const int other_w = c.displayW == 640 ? 1000 : 640, other_h = other_w * 3 / 4;
  presenter_.SetDisplaySize(other_w, other_h);
  EXPECT_TRUE(PresentNow().rects.empty());
  EXPECT_EQ(CanvasDifferencesFromScaledRenderer(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PresenterSizeTest,
    ::testing::Values(SizeCase{"Graphics2x", Mode::Mode640x480, 1280, 960, 640, 480},
                      SizeCase{"GraphicsUnknownSize", Mode::Mode640x480, 0, 0, 640, 480},
                      SizeCase{"GraphicsBetween", Mode::Mode640x480, 1000, 750, 1000, 750},
                      SizeCase{"GraphicsSmaller", Mode::Mode640x480, 600, 450, 600, 450},
                      SizeCase{"Low320At4x", Mode::Mode320x200, 1280, 960, 320, 960},
                      SizeCase{"Low320Whole", Mode::Mode320x200, 960, 600, 320, 200},
                      SizeCase{"TextAt2x", Mode::ModeText80x25, 1280, 960, 1280, 960},
                      SizeCase{"TextAt1x", Mode::ModeText80x25, 640, 480, 640, 480}),
    [](const ::testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.name); });

TEST_F(PresenterTest, TheScaledTextCursorBlinksInItsCell) {
  presenter_.SetDisplaySize(1280, 960);
  platform::SetMode(Mode::ModeText80x25);
  platform::Print("Name: ", platform::PrintEnd::Stay);
  platform::SetTextCursor(std::nullopt, std::nullopt, 1);
  PresentNow(0);
  const web_fake::Present& off = PresentNow(kBlinkHalfPeriodNs);
  ASSERT_EQ(off.rects.size(), 4u);
  EXPECT_LE(off.rects[2], 2 * 1280 / 80 + 2);  // about one cell of 16 x 38.4 pixels
  EXPECT_LE(off.rects[3], 40);
  EXPECT_EQ(CanvasDifferencesFromScaledRenderer(false), 0);
}

}  // namespace
