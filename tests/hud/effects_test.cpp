// The READY spark, the pause greys, colour registers and the well redraw.
#include "hud/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/outline_text.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CountIn;
using hud_testing::Pixel;

// Integer division makes this 16,666,666 ns, slightly under a true sixtieth of a second.
constexpr uint64_t kFrameNs = 1'000'000'000ULL / 60;

// Records what the screen shows at every wait: how many red spark pixels are on it.
class WatchingBackend : public testing_support::FakeBackend {
 public:
  // The count is taken before the call goes on to the base class, so it describes the picture as
  // it stands when the wait begins.
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    red_at_waits.push_back(CountIn(0, 0, 639, 479, 4));
    if (red_at_waits.size() == 30) hud_testing::Shot("ready_spark");
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  std::vector<int> red_at_waits;
};

class EffectsTest : public hud_testing::ScreenTest {
 protected:
  // The watching backend is set after the base class has done its own setup, so it is the one in
  // use during the test body. It is a member, so every test starts with an empty red_at_waits.
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetBackend(&watching_);
  }
  WatchingBackend watching_;
};

TEST(StepInDirectionTest, MovesOnePixelInTheNumberedDirection) {
  // Each row holds a direction, then the expected change in x and y. Since y grows downwards, 3 is
  // down and 5 is down and to the left. 0 and 9 lie outside the eight directions and must leave
  // the position alone.
  const int moves[][3] = {{0, 0, 0},  {1, 1, 0},  {2, -1, 0},  {3, 0, 1}, {4, 0, -1},
                          {5, -1, 1}, {6, 1, -1}, {7, -1, -1}, {8, 1, 1}, {9, 0, 0}};
  for (const auto& [direction, dx, dy] : moves) {
    int16_t d = static_cast<int16_t>(direction), x = 100, y = 50;
    hud::StepInDirection(d, x, y);
    EXPECT_EQ(x, 100 + dx) << "direction " << direction;
    EXPECT_EQ(y, 50 + dy) << "direction " << direction;
    EXPECT_EQ(d, direction);
  }
}

TEST_F(EffectsTest, PauseGreysEveryColourButBlackAndTheResetRestoresThem) {
  platform::FillBox(0, 0, 15, 0, 1);
  const std::vector<uint8_t> pixels = hud_testing::Pixels();
  // This has to be a copy: it keeps the colours from before the greying, to compare with after the
  // reset.
  const auto standard = platform::GetScreen().palette;
  hud::GreyPalette();
  const auto& palette = platform::GetScreen().palette;
  EXPECT_EQ(palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
  // Colour 0 is left out because it stays black, so the grey of colour k is at index k - 1.
  const int grey[] = {4, 24, 28, 12, 17, 24, 41, 20, 25, 45, 49, 33, 37, 57, 62};
  for (int k = 1; k <= 15; ++k) {
    const auto g = static_cast<uint8_t>(grey[k - 1]);
    EXPECT_EQ(palette[static_cast<size_t>(k)], (std::array<uint8_t, 3>{g, g, g})) << k;
  }
  EXPECT_EQ(hud_testing::Pixels(), pixels) << "the picture keeps its colour indices";
  platform::ResetPalette();
  EXPECT_EQ(platform::GetScreen().palette, standard);
}

TEST_F(EffectsTest, ColourRegisterRoundsItsArgumentsAndRejectsIntensitiesAbove63) {
  // Halves go to the even neighbour: 10.5 becomes 10 but 11.5 becomes 12. 62.6 becomes 63, the
  // highest intensity accepted.
  hud::SetColourRegister(3, 10.5, 11.5, 62.6);
  EXPECT_EQ(platform::GetScreen().palette[3], (std::array<uint8_t, 3>{10, 12, 63}));
  hud::SetGreyLevel(14.4, 30);
  EXPECT_EQ(platform::GetScreen().palette[14], (std::array<uint8_t, 3>{30, 30, 30}));

  platform::SetFailureSink([](std::string_view, std::string_view) { ++hud_testing::g_failures; });
  // One bad intensity rejects the whole call. Register 5 still reads 42, 0, 42 below, so the valid
  // zeros beside the 64 were not stored either.
  hud::SetColourRegister(5, 0, 64, 0);
  hud::SetColourRegister(5, -1, 0, 0);
  EXPECT_EQ(hud_testing::g_failures, 2);
  EXPECT_EQ(platform::GetScreen().palette[5], (std::array<uint8_t, 3>{42, 0, 42}));

  platform::SetMode(platform::Mode::Mode320x200);
  hud::SetColourRegister(200, 1, 2, 3);
  EXPECT_EQ(platform::GetScreen().palette[200], (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST_F(EffectsTest, SparkStopsAtOnceOnAKeyAndClearsTheReadyArea) {
  hud::DrawOutlineText("DCABE", 10, 273, 220);
  // The key is waiting before the spark starts, so x and y, which ReadyWorm updates in place, must
  // come back unchanged.
  platform::PushChar('x');
  int16_t x = 273, y = 239;
  hud::ReadyWorm(x, y);
  EXPECT_EQ(x, 273);
  EXPECT_EQ(y, 239);
  EXPECT_EQ(platform::QueuedKeys(), 0) << "the key is swallowed";
  EXPECT_EQ(CountIn(265, 200, 385, 250, 0), 121 * 51);
}

TEST_F(EffectsTest, SparkRunsFourStepsPerFrameShowingItsStarAndEatsWhatItPasses) {
  // A green track from the start to far outside the cleared area: what the spark ate stays black.
  platform::DrawLine(274, 239, 600, 239, 10);
  // The start is one pixel left of the track, so the way to x 600 takes 600 - 273 = 327 steps.
  int16_t x = 273, y = 239;
  hud::ReadyWorm(x, y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 239);
  // ReadyWorm's final clearing reaches only x 385, so from 386 onwards the track can have vanished
  // only by being eaten.
  EXPECT_EQ(CountIn(0, 0, 639, 479, 10), 0) << "every green pixel eaten";
  EXPECT_EQ(CountIn(0, 0, 639, 479, 4), 0) << "no spark left behind";
  // 327 steps at four per frame.
  const uint64_t frames = (watching_.now_ns_ + kFrameNs / 2) / kFrameNs;
  // Half a frame was added before dividing, to round to the nearest frame. 327 / 4 is 81.75, hence
  // 81 or 82.
  EXPECT_GE(frames, 81u);
  EXPECT_LE(frames, 82u);
  ASSERT_FALSE(watching_.red_at_waits.empty());
  for (int red : watching_.red_at_waits) {
    EXPECT_GE(red, 2) << "the head and its star are on screen at every frame";
    EXPECT_LE(red, 33);
  }
}

TEST_F(EffectsTest, AKeyDuringTheRunStopsTheSparkAndIsSwallowed) {
  platform::DrawLine(274, 239, 600, 239, 10);
  // Twenty frames at four steps each put the spark near 273 + 80 = 353. The bounds below allow one
  // frame either way, 349 to 357.
  watching_.ScheduleKey(20 * kFrameNs, "q");
  int16_t x = 273, y = 239;
  hud::ReadyWorm(x, y);
  EXPECT_GE(x, 273 + 4 * 19);
  EXPECT_LE(x, 273 + 4 * 21);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_EQ(CountIn(265, 200, 385, 250, 0), 121 * 51);
  // 386 is the first column right of the cleared area, and 386..600 is 215 pixels. The uneaten
  // track left of it went with the clearing.
  EXPECT_EQ(CountIn(386, 239, 600, 239, 10), 215) << "the track it never reached";
}

TEST_F(EffectsTest, LeftAloneTheSparkEatsAlongReadyUntilCutOff) {
  hud::DrawOutlineText("DCABE", 10, 273, 220);
  // This must be counted before the run, because the run ends by clearing the letters.
  const int green = CountIn(274, 221, 368, 239, 10);
  int16_t x = 273, y = 239;
  hud::ReadyWorm(x, y);
  EXPECT_GE(x, 274);
  EXPECT_LE(x, 368);
  EXPECT_GE(y, 221);
  EXPECT_LE(y, 239);
  EXPECT_EQ(CountIn(265, 200, 385, 250, 0), 121 * 51);
  // At four steps per wait, more than green / 8 waits means more steps than half the number of
  // green pixels.
  EXPECT_GT(watching_.red_at_waits.size(), static_cast<size_t>(green / 8))
      << "it ran over a good part of the letters";
}

TEST_F(EffectsTest, RedrawWellPaintsFreshRingsAndEveryCellFromColourField) {
  // The three cells cover the different ways a stored colour is rewritten by the redraw: 9 and 15
  // drop by 8 to 1 and 7, while 7 becomes 8.
  board::ColourField(1, 23) = 9;
  board::ColourField(12, 1) = 15;
  board::ColourField(6, 10) = 7;
  platform::FillBox(237, 94, 404, 415, 5);  // whatever was there before

  platform::SetRandomState(4242);
  std::vector<int> rings;
  // The ring colours are predicted by making the same four draws from the same seed. This works
  // only while RedrawWell takes its first four random numbers for the rings, from the innermost
  // outwards.
  for (int i = 0; i < 4; ++i) rings.push_back(1 + static_cast<int>(platform::Random() * 15.0));
  platform::SetRandomState(4242);
  hud::RedrawWell();

  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixel(236 - i, 200), rings[static_cast<size_t>(i)]) << "ring " << i;
    EXPECT_EQ(Pixel(300, 416 + i), rings[static_cast<size_t>(i)]) << "ring " << i;
  }
  EXPECT_EQ(board::ColourField(1, 23), 1);
  EXPECT_EQ(board::ColourField(12, 1), 7);
  EXPECT_EQ(board::ColourField(6, 10), 8);
  // Cell (1, 23): blue border, light blue centre; cell (2, 23) was empty and is black now.
  EXPECT_EQ(Pixel(243, 402), 1);
  EXPECT_EQ(Pixel(244, 409), 9);
  EXPECT_EQ(CountIn(251, 402, 264, 415, 0), 14 * 14);
  // Colour 5 was painted over the whole well and belongs to no cell set above, so a single pixel
  // of it would be a spot the redraw missed.
  EXPECT_EQ(CountIn(237, 94, 404, 415, 5), 0);
  EXPECT_EQ(Pixel(193, 313), 4) << "ACIDRAIN on: the gauge is drawn";

  // The area is painted over first, since the gauge from the redraw before is still on the screen.
  platform::FillBox(190, 300, 230, 420, 6);
  board::option[board::kAcidRain] = board::kOff;
  hud::RedrawWell();
  EXPECT_EQ(CountIn(190, 300, 230, 420, 6), 41 * 121) << "ACIDRAIN off: no gauge";
}

}  // namespace
