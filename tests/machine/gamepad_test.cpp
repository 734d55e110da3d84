// A pad's buttons and left stick give the program's keys for the place it is at, and a held
// direction repeats as a held key does.
#include "machine/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "support/fake_backend.h"

namespace {

using platform::ButtonPlace;
using platform::PadButton;

constexpr uint64_t kMs = 1'000'000;
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);

class GamepadTest : public ::testing::Test {
 protected:
  // The machine starts afresh for every test (the tests' main resets it).
  void SetUp() override { platform::SetBackend(&backend_); }

  std::vector<std::string> TakeKeys() {
    std::vector<std::string> keys;
    for (std::string key = platform::KeyPoll(); !key.empty(); key = platform::KeyPoll())
      keys.push_back(key);
    return keys;
  }

  // Lets `ms` pass in waits of 5 ms, in which the backend delivers the repeats.
  void Pass(uint64_t ms) {
    const uint64_t until = backend_.now_ns_ + ms * kMs;
    while (backend_.now_ns_ < until) backend_.Wait(backend_.now_ns_ + 5 * kMs, false);
  }

  testing_support::FakeBackend backend_;
};

TEST_F(GamepadTest, EachButtonGivesTheKeyOfThePlace) {
  const std::string none;
  const struct {
    PadButton button;
    std::string game, main_menu, elsewhere, score_box, prompt;
  } cases[] = {
      {PadButton::Up, kUp, kUp, kUp, kUp, kUp},
      {PadButton::Down, kDown, kDown, kDown, kDown, kDown},
      {PadButton::Left, kLeft, kLeft, kLeft, kLeft, kLeft},
      {PadButton::Right, kRight, kRight, kRight, kRight, kRight},
      {PadButton::A, kUp, "\r", "\r", "\r", "\r"},
      // Esc would end the program from the main menu; at the prompt it does nothing.
      {PadButton::B, "0", none, "\x1b", "\x1b", none},
      {PadButton::X, " ", none, none, none, none},
      {PadButton::Start, "p", "\r", "\r", "\r", "\r"},
      {PadButton::Back, "\x1b", none, none, none, none},
      {PadButton::Y, none, none, none, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    EXPECT_EQ(platform::PadButtonKey(c.button, ButtonPlace::Game), c.game);
    EXPECT_EQ(platform::PadButtonKey(c.button, ButtonPlace::MainMenu), c.main_menu);
    EXPECT_EQ(platform::PadButtonKey(c.button, ButtonPlace::Elsewhere), c.elsewhere);
    EXPECT_EQ(platform::PadButtonKey(c.button, ButtonPlace::ScoreBox), c.score_box);
    EXPECT_EQ(platform::PadButtonKey(c.button, ButtonPlace::Prompt), c.prompt);
  }
}

TEST_F(GamepadTest, APressQueuesTheKeyForWhereTheProgramIsThen) {
  platform::SetButtonPlace(ButtonPlace::MainMenu);
  EXPECT_TRUE(platform::PadButtonDown(0, PadButton::Start));
  EXPECT_FALSE(platform::PadButtonDown(0, PadButton::B));  // nothing: the menu stays
  platform::SetButtonPlace(ButtonPlace::Game);
  EXPECT_TRUE(platform::PadButtonDown(1, PadButton::Start));
  EXPECT_TRUE(platform::PadButtonDown(1, PadButton::B));
  EXPECT_EQ(TakeKeys(), (std::vector<std::string>{"\r", "p", "0"}));
  EXPECT_FALSE(platform::PadButtonDown(platform::kMaxPads, PadButton::A));
  EXPECT_FALSE(platform::PadButtonDown(-1, PadButton::A));
  EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(GamepadTest, AHeldDirectionRepeatsAndAHeldButtonDoesNot) {
  platform::SetButtonPlace(ButtonPlace::Game);
  platform::PadButtonDown(0, PadButton::Left);
  Pass(800);  // the press, then repeats at 500, 592, 683, 775 ms
  platform::PadButtonUp(0, PadButton::Left);
  Pass(500);
  EXPECT_EQ(TakeKeys(), std::vector<std::string>(5, kLeft));

  platform::PadButtonDown(0, PadButton::A);
  Pass(1000);
  platform::PadButtonUp(0, PadButton::A);
  EXPECT_EQ(TakeKeys(), std::vector<std::string>{kUp});

  // Letting go of another pad's Left does not stop this one's.
  platform::PadButtonDown(0, PadButton::Left);
  platform::PadButtonUp(1, PadButton::Left);
  Pass(550);
  EXPECT_EQ(TakeKeys(), std::vector<std::string>(2, kLeft));
  // Unplugged: whatever it held stops.
  platform::PadGone(0);
  Pass(500);
  EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(GamepadTest, TheStickPressesPastHalfWayAndLetsGoInsideAThird) {
  platform::SetButtonPlace(ButtonPlace::Game);
  const struct {
    double x, y;
    std::vector<std::string> keys;
  } steps[] = {
      {0.2, 0.1, {}},         // resting
      {-0.45, 0.0, {}},       // not yet half-way
      {-0.6, 0.2, {kLeft}},   // left
      {-0.9, 0.0, {}},        // still left
      {-0.4, 0.1, {}},        // between the thresholds: still held
      {-0.2, 0.0, {}},        // let go
      {-0.4, 0.0, {}},        // and not pressed again until half-way
      {0.3, 0.7, {kDown}},    // down: the longer axis decides
      {0.75, 0.6, {kRight}},  // across to the right, passing from down
      {0.0, -1.0, {kUp}},    {0.0, 0.0, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
    platform::PadStick(0, s.x, s.y);
    EXPECT_EQ(TakeKeys(), s.keys);
  }
  // The stick's direction repeats while held, and stops when it comes back.
  platform::PadStick(0, 1.0, 0.0);
  Pass(600);
  platform::PadStick(0, 0.0, 0.0);
  Pass(500);
  EXPECT_EQ(TakeKeys(), std::vector<std::string>(3, kRight));
}

TEST_F(GamepadTest, ButtonNamesInAnyCase) {
  EXPECT_EQ(platform::PadButtonFromName("start"), PadButton::Start);
  EXPECT_EQ(platform::PadButtonFromName("BACK"), PadButton::Back);
  EXPECT_EQ(platform::PadButtonFromName("a"), PadButton::A);
  EXPECT_EQ(platform::PadButtonFromName("Up"), PadButton::Up);
  EXPECT_FALSE(platform::PadButtonFromName("select").has_value());
  EXPECT_FALSE(platform::PadButtonFromName("").has_value());
  EXPECT_FALSE(platform::PadButtonFromName("starts").has_value());
}

}  // namespace
