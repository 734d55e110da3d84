// The title screen: the perspective rule, the streak text, the two timed phases, their keys and
// the music switch.
#include "screens/title.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/font.h"
#include "board/settings.h"
#include "machine/display.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::kMs;
using screen_support::kSecond;

// Keeps a copy of the screen at the first wait (the first pass of the colour cycling, the 3-D
// text complete) and at the first wait at or after `later_ns`.
class TitleBackend : public testing_support::FakeBackend {
 public:
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (!first) first = std::make_unique<platform::Screen>(platform::GetScreen());
    if (!later && now_ns_ >= later_ns)
      later = std::make_unique<platform::Screen>(platform::GetScreen());
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  uint64_t later_ns = UINT64_MAX;
  std::unique_ptr<platform::Screen> first;
  std::unique_ptr<platform::Screen> later;
};

int At(const platform::Screen& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y * s.width + x)];
}

std::array<int, 3> Register(const platform::Screen& s, int n) {
  const auto& reg = s.palette[static_cast<size_t>(n)];
  return {reg[0], reg[1], reg[2]};
}

bool DefaultPalette(const platform::Screen& s) {
  return Register(s, 7) == std::array<int, 3>{42, 42, 42} &&
         Register(s, 14) == std::array<int, 3>{63, 63, 21} &&
         Register(s, 10) == std::array<int, 3>{21, 63, 21};
}

class TitleTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetBackend(&backend);
    platform::SetMode(platform::Mode::ModeText80x25);
    platform::SetMode(platform::Mode::Mode640x480);
    platform::SetRandomState(327680);
    board::option[board::kMusic] = board::kOn;
  }
  void TearDown() override {
    board::option[board::kMusic] = board::kOn;
    ScreenTest::TearDown();
  }
  double Now() const { return static_cast<double>(backend.now_ns_) / 1e9; }
  TitleBackend backend;
};

TEST(PerspectiveProject, DepthZeroIsThePointItselfAndDepthFiveLiesElevenTimesFurtherOut) {
  struct Case {
    float v, z, c, expected;
  };
  const Case cases[] = {
      {100, 0, 320, 100}, {555, 0, 240, 555}, {100, 5, 320, 80},
      {430, 5, 320, 440}, {240, 5, 240, 240}, {345, 5, 240, 240 + 105.0f * 12 / 11},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(screens::PerspectiveProject(c.v, c.z, c.c, 60), c.expected)
        << c.v << ", " << c.z;
}

// Every lit glyph pixel (x, y), x and y from 1, of the three printed lines starts a streak at its
// magnified point; column 0 of the first letter is never examined, so the leftmost streak of
// "MOLO's" ends at x 195, not 189; the corner text is gone.
TEST_F(TitleTest, TheTextBecomesStreaksAwayFromTheCentre) {
  platform::PushKey("x");  // ends the colour cycling after its first pass
  backend.ScheduleKey(100 * kMs, "x");
  screens::TitleScreen();
  ASSERT_TRUE(backend.first);
  const platform::Screen& s = *backend.first;

  constexpr std::array<std::string_view, 3> kLines = {"MOLO's", "VORKAT", "1 9 9 8"};
  int lit = 0;
  for (int k = 1; k <= 3; ++k) {
    const std::string_view text = kLines[static_cast<size_t>(k - 1)];
    const int length = static_cast<int>(text.size());
    for (int y = 1; y <= 15; ++y) {
      for (int x = 1; x < 8 * length; ++x) {
        const auto ch = static_cast<unsigned char>(text[static_cast<size_t>(x / 8)]);
        if (!(platform::kFont8x16[ch][y] & (0x80 >> (x % 8)))) continue;
        ++lit;
        EXPECT_NE(At(s, 320 - 20 * length + 5 * x, 5 * y + 100 * k), 0)
            << k << ": " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(lit, 300);

  int leftmost = 640;
  std::set<int> colours;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int c = At(s, x, y);
      if (c == 0) continue;
      colours.insert(c);
      if (y < 190) leftmost = std::min(leftmost, x);
      EXPECT_GE(y, 16) << x;  // nothing is left of the text printed in the corner
    }
  }
  EXPECT_EQ(leftmost, 195);
  EXPECT_EQ(colours.size(), 15u);  // random colours 1..15
}

// The text is printed in whatever colour the intro left: the picture is the same.
TEST_F(TitleTest, ThePrintColourDoesNotMatter) {
  std::unique_ptr<platform::Screen> reference;
  for (int colour : {15, 1, 14}) {
    SCOPED_TRACE(colour);
    SetUp();
    platform::SetForeground(colour);
    platform::PushKey("x");
    platform::PushKey("x");
    screens::TitleScreen();
    ASSERT_TRUE(backend.first);
    if (!reference)
      reference = std::move(backend.first);
    else
      EXPECT_EQ(backend.first->pixels, reference->pixels);
    backend.first.reset();
  }
}

// Without keys: 15 seconds of colour cycling that leaves the pixels alone, then 20 seconds of
// drip that moves them; every square lies on the screen; the palette ends as the default.
TEST_F(TitleTest, WithoutKeysTheTwoPhasesTakeAboutThirtyFiveSeconds) {
  backend.later_ns = 14 * kSecond;
  screens::TitleScreen();
  EXPECT_GT(Now(), 35.0);
  EXPECT_LT(Now(), 35.2);
  EXPECT_EQ(screen_support::g_failures, 0);
  ASSERT_TRUE(backend.first && backend.later);
  EXPECT_EQ(backend.later->pixels, backend.first->pixels);
  EXPECT_NE(backend.later->palette, backend.first->palette);
  EXPECT_NE(platform::GetScreen().pixels, backend.first->pixels);
  EXPECT_TRUE(DefaultPalette(platform::GetScreen()));
  EXPECT_EQ(board::option[board::kMusic], board::kOn);
}

// The first pass of the cycling: |floor(63 * cos)| and |floor(63 * sin)| of the phase 0.01 and
// a third and two thirds of a turn further; colours 1..6 and 15 keep their defaults.
TEST_F(TitleTest, TheFirstCyclingPassSetsEightColours) {
  platform::PushKey("x");
  platform::PushKey("x");
  screens::TitleScreen();
  ASSERT_TRUE(backend.first);
  const platform::Screen& s = *backend.first;
  EXPECT_EQ(Register(s, 7), (std::array<int, 3>{62, 33, 0}));
  EXPECT_EQ(Register(s, 8), (std::array<int, 3>{62, 0, 31}));
  EXPECT_EQ(Register(s, 9), (std::array<int, 3>{0, 33, 31}));
  EXPECT_EQ(Register(s, 10), (std::array<int, 3>{62, 33, 31}));
  EXPECT_EQ(Register(s, 11), (std::array<int, 3>{0, 54, 0}));
  EXPECT_EQ(Register(s, 12), (std::array<int, 3>{0, 0, 55}));
  EXPECT_EQ(Register(s, 13), (std::array<int, 3>{0, 54, 55}));
  EXPECT_EQ(Register(s, 14), (std::array<int, 3>{0, 54, 55}));
  EXPECT_EQ(Register(s, 6), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(Register(s, 15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_TRUE(DefaultPalette(platform::GetScreen()));
}

// A key already queued (from the intro) ends the cycling after one pass; the drip then runs until
// its own key. M in either case, in either phase, switches the music off; other keys, the Right
// key (NUL "M") among them, only end the phase.
TEST_F(TitleTest, KeysEndEachPhaseAndMSwitchesTheMusicOff) {
  struct Case {
    const char* name;
    std::string queued;  // before the title starts ("" none)
    double at_s;         // a key that comes later
    std::string later;
    double end_s;  // when the title is over
    int16_t music;
  };
  const std::string right("\0M", 2);
  const Case cases[] = {
      {"x then x", "x", 1.0, "x", 1.0, board::kOn},
      {"m then x", "m", 1.0, "x", 1.0, board::kOff},
      {"x then M", "x", 1.0, "M", 1.0, board::kOff},
      {"Right then x", right, 1.0, "x", 1.0, board::kOn},
      {"x then Right", "x", 1.0, right, 1.0, board::kOn},
      {"m in the cycling, then 20 s of drip", "", 2.0, "m", 22.0, board::kOff},
      {"Esc in the cycling", "", 2.0, "\x1b", 22.0, board::kOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    backend.now_ns_ = 0;
    backend.keys_.clear();
    if (!c.queued.empty()) platform::PushKey(c.queued);
    backend.ScheduleKey(static_cast<uint64_t>(c.at_s * 1e9), c.later);
    screens::TitleScreen();
    EXPECT_GT(Now(), c.end_s - 0.06);  // the clock counts whole ticks
    EXPECT_LT(Now(), c.end_s + 0.1);
    EXPECT_EQ(board::option[board::kMusic], c.music);
    EXPECT_EQ(platform::QueuedKeys(), 0);
    EXPECT_TRUE(DefaultPalette(platform::GetScreen()));
  }
}

}  // namespace
