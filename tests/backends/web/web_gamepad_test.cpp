// The page's pad events, as vorkat_gamepad.js encodes them, become the program's pad presses.
#include "backends/web/web_gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/gamepad.h"
#include "machine/keys.h"
#include "support/fake_backend.h"

namespace {

using platform::web::ApplyPadEvent;
using platform::web::PadEventCode;

// The stick's payload for x, y in -1..1, as the page computes it.
int Stick(double x, double y) {
  // Each axis goes from -1..1 to 0..1000, with x above the low ten bits and y in them: Stick(-1,
  // 0) is 0 << 10 | 500 = 500.
  return (static_cast<int>(x * 500) + 500) << 10 | (static_cast<int>(y * 500) + 500);
}

class WebGamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a new fixture, and so another backend_ to point to.
    platform::SetBackend(&backend_);
    platform::SetButtonPlace(platform::ButtonPlace::Game);
  }
  // Drains the queue until KeyPoll gives an empty string; a key that begins with a NUL byte has
  // length 2 and does not end the loop.
  std::vector<std::string> TakeKeys() {
    std::vector<std::string> keys;
    for (std::string key = platform::KeyPoll(); !key.empty(); key = platform::KeyPoll())
      keys.push_back(key);
    return keys;
  }
  testing_support::FakeBackend backend_;
};

TEST_F(WebGamepadTest, EventsOfThePageBecomePadPresses) {
  const int b = static_cast<int>(platform::PadButton::B);
  const int start = static_cast<int>(platform::PadButton::Start);
  EXPECT_TRUE(ApplyPadEvent(PadEventCode(1, 0, b)));
  EXPECT_FALSE(ApplyPadEvent(PadEventCode(2, 0, b)));
  EXPECT_TRUE(ApplyPadEvent(PadEventCode(1, 7, start)));  // the last pad
  EXPECT_TRUE(ApplyPadEvent(PadEventCode(3, 2, Stick(-1, 0))));
  EXPECT_FALSE(ApplyPadEvent(PadEventCode(3, 2, Stick(-0.9, 0.1))));  // still left
  EXPECT_FALSE(ApplyPadEvent(PadEventCode(4, 2, 0)));                 // gone
  EXPECT_TRUE(ApplyPadEvent(PadEventCode(3, 2, Stick(0, 1))));        // a new pad 2 pressing down
  // Only the four events that returned true leave a key, in their order. The explicit length 2
  // keeps the bytes from the NUL on.
  EXPECT_EQ(TakeKeys(),
            (std::vector<std::string>{"0", "p", std::string("\0K", 2), std::string("\0P", 2)}));
}

TEST_F(WebGamepadTest, EventsThatMeanNothingDoNothing) {
  // One button past the last, two unknown event kinds, then x at 1001 and y at 1023, both beyond
  // the 1000 that Stick reaches.
  for (const int code :
       {PadEventCode(1, 0, platform::kPadButtonCount), PadEventCode(5, 0, 0), PadEventCode(0, 3, 4),
        PadEventCode(3, 0, 1001 << 10 | 500), PadEventCode(3, 0, 500 << 10 | 1023)}) {
    EXPECT_FALSE(ApplyPadEvent(code)) << code;
  }
  EXPECT_TRUE(TakeKeys().empty());
}

}  // namespace
