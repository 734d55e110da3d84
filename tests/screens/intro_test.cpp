// The intro: what Esc and other keys do at each step, the pictures of its phases, its duration,
// and the dot-matrix text.
#include "screens/intro.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/builtin_data.h"
#include "data/images.h"
#include "machine/display.h"
#include "machine/keys.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::CountColour;
using screen_support::GraphicsText;
using screen_support::kMs;
using screen_support::kSecond;
using screen_support::Pixel;

const std::string kEsc = "\x1b";
constexpr int kAllPixels = 640 * 480;

// Keeps a copy of the screen, the foreground colour and the text row at the first wait at or
// after each requested moment.
class SnapshotBackend : public testing_support::FakeBackend {
 public:
  struct Snapshot {
    uint64_t at_ns;
    std::unique_ptr<platform::Screen> screen;
    int textRow = 0;
  };
  void TakeAt(std::initializer_list<double> seconds) {
    for (double s : seconds) shots_.push_back({static_cast<uint64_t>(s * 1e9), nullptr});
  }
  const platform::Screen& Shot(size_t i) const {
    EXPECT_TRUE(shots_[i].screen) << "no wait came after " << shots_[i].at_ns << " ns";
    static const platform::Screen kEmpty{};
    return shots_[i].screen ? *shots_[i].screen : kEmpty;
  }
  int TextRowAt(size_t i) const { return shots_[i].textRow; }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    for (Snapshot& shot : shots_) {
      if (shot.screen || now_ns_ < shot.at_ns) continue;
      shot.screen = std::make_unique<platform::Screen>(platform::GetScreen());
      shot.textRow = platform::TextRow();
    }
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }

 private:
  std::vector<Snapshot> shots_;
};

int At(const platform::Screen& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y * s.width + x)];
}

int Count(const platform::Screen& s, int x0, int y0, int x1, int y1, int colour) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += At(s, x, y) == colour;
  return n;
}

std::array<int, 3> Register(const platform::Screen& s, int n) {
  const auto& reg = s.palette[static_cast<size_t>(n)];
  return {reg[0], reg[1], reg[2]};
}

// The bounding box (x0, y0, x1, y1) of the pixels of `colour`.
std::array<int, 4> Bounds(const platform::Screen& s, int colour) {
  std::array<int, 4> b = {640, 480, -1, -1};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (At(s, x, y) != colour) continue;
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  }
  return b;
}

// The boxes of the four outline letters.
constexpr std::array<std::array<int, 4>, 4> kLetterBoxes = {{
    {171, 172, 234, 272},
    {261, 172, 298, 272},
    {331, 172, 394, 272},
    {421, 172, 458, 272},
}};

class IntroTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    static bool loaded = false;
    if (!loaded) {
      data::RestoreData();
      data::LoadImageTables();
      data::LoadBlockFont();
      loaded = true;
    }
    Restart();
  }
  // A fresh backend at time 0, an empty key queue and a fresh 640x480 screen.
  void Restart() {
    backend = std::make_unique<SnapshotBackend>();
    platform::SetBackend(backend.get());
    platform::ClearKeys();
    platform::SetMode(platform::Mode::ModeText80x25);
    platform::SetMode(platform::Mode::Mode640x480);
  }
  double Now() const { return static_cast<double>(backend->now_ns_) / 1e9; }
  std::unique_ptr<SnapshotBackend> backend;
};

TEST_F(IntroTest, EscAlreadyQueuedDrawsNothing) {
  platform::PushKey(kEsc);
  screens::RunIntro();
  EXPECT_EQ(CountColour(0, 0, 639, 479, 0), kAllPixels);
  EXPECT_EQ(backend->now_ns_, 0u);
  EXPECT_EQ(backend->waits_, 0);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_EQ(Register(platform::GetScreen(), 14), (std::array<int, 3>{63, 63, 21}));
}

// Esc in the first second ends the sleep at once; the letters take their first step, and the
// wait that follows reads the Esc. Another key queued at the start has been dropped, or the sleep
// would have ended at once.
TEST_F(IntroTest, EscDuringTheSleepShowsTheFirstFlyingStepOnly) {
  platform::PushKey("x");
  backend->ScheduleKey(300 * kMs, kEsc);
  screens::RunIntro();
  EXPECT_EQ(backend->now_ns_, 300 * kMs);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  // Letter 1 at row 2, column 3; letter 2 at row 22, column 4; letter 3 at row 2, column 71
  // (71.25); letter 4 at row 22, column 74.
  EXPECT_EQ(GraphicsText(2, 3, 7, 15), "M     M");
  EXPECT_EQ(GraphicsText(4, 3, 7, 15), "M M M M");
  EXPECT_EQ(GraphicsText(22, 4, 4, 15), " OO ");
  EXPECT_EQ(GraphicsText(23, 4, 4, 15), "O  O");
  EXPECT_EQ(GraphicsText(2, 71, 7, 15), "L      ");
  EXPECT_EQ(GraphicsText(7, 71, 7, 15), "LLLLLLL");
  EXPECT_EQ(GraphicsText(27, 74, 4, 15), " OO ");
  EXPECT_EQ(CountColour(0, 0, 639, 15, 15), 0);   // nothing was left at the start positions
  EXPECT_EQ(CountColour(0, 0, 639, 479, 14), 0);  // no outline yet
}

// The phases of an intro without keys, and where it leaves the screen.
TEST_F(IntroTest, WithoutKeysRunsEveryPhaseAndEndsWiped) {
  backend->TakeAt({1.5, 3.0, 5.2, 7.0, 9.0, 16.0});
  screens::RunIntro();

  // About 1 + 11 * 0.08 + 2 + 32/60 + 1 + 16/60 + 0.3 + 1 + 15 + 21/60 seconds, counted in
  // clock ticks and frames.
  EXPECT_GT(Now(), 22.3);
  EXPECT_LT(Now(), 23.2);

  // Flying: letter 1 part of the way from the top left, still white text.
  const platform::Screen& flying = backend->Shot(0);
  EXPECT_GT(Count(flying, 0, 0, 639, 479, 15), 0);
  EXPECT_EQ(Count(flying, 0, 0, 639, 479, 14), 0);

  // The outlines are drawn in colour 14, still black, over the white text letters.
  const platform::Screen& hidden = backend->Shot(1);
  EXPECT_EQ(Register(hidden, 14), (std::array<int, 3>{0, 0, 0}));
  for (const auto& box : kLetterBoxes) {
    EXPECT_EQ(At(hidden, box[0], 200), 14) << box[0];
    EXPECT_GT(Count(hidden, box[0], box[1], box[2], box[3], 15), 0) << box[0];
  }

  // Lit in yellow.
  EXPECT_EQ(Register(backend->Shot(2), 14), (std::array<int, 3>{63, 63, 0}));

  // Filled: the bodies are green, every white text pixel lay inside one, nothing leaked out.
  const platform::Screen& filled = backend->Shot(3);
  EXPECT_EQ(Register(filled, 2), (std::array<int, 3>{0, 32, 0}));
  EXPECT_EQ(Register(filled, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Count(filled, 0, 0, 639, 479, 15), 0);
  int inside = 0;
  for (const auto& box : kLetterBoxes) {
    EXPECT_EQ(At(filled, box[0] + 2, 173), 2) << box[0];
    inside += Count(filled, box[0], box[1], box[2], box[3], 2);
  }
  EXPECT_EQ(Count(filled, 0, 0, 639, 479, 2), inside);
  EXPECT_EQ(Count(filled, 0, 0, 639, 479, 1), 0);

  // The pulse: "PRESENTS" in black dots of colour 1, the cursor at row 24, no scrolling yet.
  const platform::Screen& pulse = backend->Shot(4);
  EXPECT_EQ(Bounds(pulse, 1), (std::array<int, 4>{220, 360, 405, 386}));
  EXPECT_EQ(Register(pulse, 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(backend->TextRowAt(4), 24);

  // Five text rows further up, "PRESENTS" now blue, the cursor at row 29.
  const platform::Screen& scrolled = backend->Shot(5);
  EXPECT_EQ(Bounds(scrolled, 1), (std::array<int, 4>{220, 280, 405, 306}));
  EXPECT_EQ(At(scrolled, 173, 93), 2);
  EXPECT_GE(Register(scrolled, 1)[2], 13);
  EXPECT_EQ(backend->TextRowAt(5), 29);

  // The wipe blackened all of it; the colours stay as the pulse left them.
  const platform::Screen& end = platform::GetScreen();
  EXPECT_EQ(CountColour(0, 0, 639, 479, 0), kAllPixels);
  EXPECT_EQ(platform::Foreground(), 1);
  EXPECT_EQ(platform::TextRow(), 29);
  EXPECT_EQ(Register(end, 1)[0] + Register(end, 1)[1], 0);
  EXPECT_GE(Register(end, 1)[2], 13);
  EXPECT_EQ(Register(end, 14)[2], 0);
}

TEST_F(IntroTest, OtherKeysBeforeThePulseChangeNothing) {
  backend->TakeAt({2.0, 4.5, 6.0, 7.3, 9.0});
  screens::RunIntro();
  const double quiet_end = Now();
  std::vector<platform::Screen> quiet;
  for (size_t i = 0; i < 5; ++i) quiet.push_back(backend->Shot(i));
  const platform::Screen quiet_final = platform::GetScreen();

  // The same intro again, with keys in the flight, the waits, the lighting and the flash.
  Restart();
  backend->TakeAt({2.0, 4.5, 6.0, 7.3, 9.0});
  const std::vector<std::pair<double, std::string>> keys = {
      {1.3, "x"}, {1.6, std::string("\0K", 2)},
      {2.5, " "}, {4.5, "\r"},
      {5.0, "m"}, {5.9, "q"},
      {6.2, "1"}, {7.0, "z"}};
  for (const auto& [at, key] : keys) backend->ScheduleKey(static_cast<uint64_t>(at * 1e9), key);
  screens::RunIntro();

  EXPECT_EQ(Now(), quiet_end);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(backend->Shot(i).pixels, quiet[i].pixels) << "snapshot " << i;
    EXPECT_EQ(backend->Shot(i).palette, quiet[i].palette) << "snapshot " << i;
  }
  EXPECT_EQ(platform::GetScreen().pixels, quiet_final.pixels);
  EXPECT_EQ(platform::GetScreen().palette, quiet_final.palette);
}

// A key early in the pulse ends it before any scrolling; the wipe still runs, and a key pressed
// during the wipe is left for the title screen.
TEST_F(IntroTest, AKeyInThePulseEndsItAndTheWipeStillRuns) {
  backend->ScheduleKey(8500 * kMs, "x");
  backend->ScheduleKey(8700 * kMs, "y");
  screens::RunIntro();
  EXPECT_GT(Now(), 8.8);
  EXPECT_LT(Now(), 8.9);
  EXPECT_EQ(platform::TextRow(), 24);
  EXPECT_EQ(CountColour(0, 0, 639, 479, 0), kAllPixels);
  ASSERT_EQ(platform::QueuedKeys(), 1);
  EXPECT_EQ(platform::KeyPoll(), "y");
}

TEST_F(IntroTest, EscEndsTheIntroAtOnceInEveryLaterStep) {
  // Esc in the flight, the two-second wait, the lighting, the wait after it, the flash, the
  // wait before the fill, the wait after it: the intro returns within a frame or a tick.
  for (double at : {1.5, 3.0, 4.5, 5.2, 5.9, 6.2, 7.0}) {
    SCOPED_TRACE(at);
    Restart();
    backend->ScheduleKey(static_cast<uint64_t>(at * 1e9), kEsc);
    screens::RunIntro();
    EXPECT_GE(Now(), at);
    EXPECT_LT(Now(), at + 0.06);
    EXPECT_EQ(platform::QueuedKeys(), 0);
  }
}

// In the pulse Esc is any key: the wipe follows.
TEST_F(IntroTest, EscInThePulseStillShowsTheWipe) {
  backend->TakeAt({8.6});
  backend->ScheduleKey(8500 * kMs, kEsc);
  screens::RunIntro();
  EXPECT_GT(Count(backend->Shot(0), 170, 50, 510, 410, 2), 0);  // mid-wipe
  EXPECT_GT(Now(), 8.8);
  EXPECT_EQ(CountColour(0, 0, 639, 479, 0), kAllPixels);
}

TEST_F(IntroTest, DotTextDrawsTheBlockFontAsSmallBoxes) {
  // Size 4: 2 x 3 pixel dots 4 and 6 pixels apart, letters 24 pixels apart. P's first row is
  // XXXX. and lower case counts as upper case; digits and blanks draw nothing.
  screens::DrawDotText("Pe1 s", 4, 3, 1, 100, 100);
  EXPECT_EQ(CountColour(100, 100, 101, 102, 1), 6);
  EXPECT_EQ(Pixel(102, 100), 0);
  EXPECT_EQ(Pixel(100, 103), 0);
  EXPECT_EQ(CountColour(116, 100, 117, 102, 3), 6);       // P's cell (5, 1) is clear
  EXPECT_EQ(CountColour(112, 124, 113, 126, 3), 6);       // P's cell (4, 5), the last row
  EXPECT_EQ(CountColour(124, 100, 125, 102, 1), 6);       // E
  EXPECT_EQ(CountColour(148, 95, 195, 135, 0), 48 * 41);  // "1" and " " keep their places
  EXPECT_EQ(CountColour(196, 100, 197, 102, 3), 6);       // S's cell (1, 1) is clear
  EXPECT_EQ(CountColour(200, 100, 201, 102, 1), 6);

  // Size 3: the points (x, 4.5 * (j - 1)) round half to even (4.5 -> 4, 13.5 -> 14) before the
  // offset (0.75 -> 1, 1.125 -> 1) is added.
  platform::ClearScreen();
  screens::DrawDotText("E", 3, 0, 5, 0, 0);
  std::string column;
  for (int y = 0; y < 21; ++y) column += Pixel(0, y) == 5 ? 'X' : '.';
  EXPECT_EQ(column, "XX..XX...XX...XX..XX.");
}

}  // namespace
