// Held keys repeat on the program's clock like the PC keyboard: after 500 ms, then 10.9 a second.
#include "machine/key_repeat.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/clock.h"
#include "machine/keys.h"
#include "support/fake_backend.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

class KeyRepeatTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetBackend(&backend_); }

  // Presses `key` (delivering it once, as a backend does) and holds it for `held_ms`, polling
  // the keys every 5 ms as the game's loop does; returns how many `key`s the program read.
  int HoldAndCount(const std::string& key, uint64_t held_ms, int id = 1) {
    platform::PushKey(key);
    platform::HoldKey(id, key);
    const uint64_t release_ns = backend_.now_ns_ + held_ms * kMs;
    int count = 0;
    while (backend_.now_ns_ < release_ns) {
      while (platform::KeyPoll() == key) ++count;
      platform::PacePass(0.005);
    }
    platform::ReleaseKey(id);
    while (platform::KeyPoll() == key) ++count;
    return count;
  }

  testing_support::FakeBackend backend_;
};

TEST_F(KeyRepeatTest, AKeyHeldLongerGivesMoreKeysAtThePcKeyboardsPace) {
  const struct {
    uint64_t held_ms;
    int keys;
  } cases[] = {
      {100, 1},   // a tap: the press alone
      {450, 1},   // short of the first repeat
      {500, 2},   // the first repeat comes 500 ms after the press
      {800, 5},   // then every 1/10.9 s: 500, 592, 683, 775 ms
      {1500, 12}  // ... up to 500 + 10 * 91.7 = 1417 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.held_ms) + " ms");
    EXPECT_EQ(HoldAndCount("4", c.held_ms), c.keys);
    backend_.now_ns_ += 1000 * kMs;
  }
}

TEST_F(KeyRepeatTest, SettingsChangeThePaceAndOffRepeatsNothing) {
  platform::KeyRepeatSettings fast;
  ASSERT_TRUE(platform::ParseKeyRepeat("250,30", fast));
  platform::SetKeyRepeat(fast);
  EXPECT_EQ(HoldAndCount("4", 1000), 1 + 23);  // 250 ms, then 750 ms at 30 a second (23.5)

  platform::KeyRepeatSettings off;
  ASSERT_TRUE(platform::ParseKeyRepeat("off", off));
  platform::SetKeyRepeat(off);
  EXPECT_EQ(HoldAndCount("4", 2000), 1);
}

TEST_F(KeyRepeatTest, ParsesDelayAndRateOrOffAndRefusesTheRest) {
  const struct {
    const char* text;
    bool ok;
    uint32_t delay_ms;
    double rate_hz;
  } cases[] = {
      {"500,10.9", true, 500, 10.9}, {"1,50", true, 1, 50},     {"5000,0.5", true, 5000, 0.5},
      {"0,10", false, 0, 0},         {"500,51", false, 0, 0},   {"500", false, 0, 0},
      {"500,", false, 0, 0},         {",10", false, 0, 0},      {"-5,10", false, 0, 0},
      {"500,1e1", false, 0, 0},      {"500,10,3", false, 0, 0}, {"on", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::KeyRepeatSettings s;
    EXPECT_EQ(platform::ParseKeyRepeat(c.text, s), c.ok);
    if (!c.ok) continue;
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.delay_ms, c.delay_ms);
    EXPECT_DOUBLE_EQ(s.rate_hz, c.rate_hz);
  }
}

TEST_F(KeyRepeatTest, OnlyTheKeyPressedLastRepeatsAndOnlyWhileHeld) {
  platform::PushKey("4");
  platform::HoldKey(1, "4");
  backend_.now_ns_ += 300 * kMs;
  platform::PushKey("6");
  platform::HoldKey(2, "6");  // the second key takes over the repeat
  backend_.now_ns_ += 600 * kMs;
  platform::DeliverKeyRepeats();
  std::string keys;
  for (std::string k = platform::KeyPoll(); !k.empty(); k = platform::KeyPoll()) keys += k;
  EXPECT_EQ(keys, "4666");  // 6 repeats from 500 ms after its press: at 800 and 892 ms

  platform::ReleaseKey(1);  // the first key's release changes nothing now
  backend_.now_ns_ += 100 * kMs;
  platform::DeliverKeyRepeats();
  EXPECT_EQ(platform::KeyPoll(), "6");

  platform::ReleaseAllKeys();  // the window lost the keyboard
  backend_.now_ns_ += 1000 * kMs;
  platform::DeliverKeyRepeats();
  EXPECT_EQ(platform::KeyPoll(), "");
  EXPECT_EQ(platform::NextKeyRepeatNs(), UINT64_MAX);
}

TEST_F(KeyRepeatTest, AKeyWaitWakesForARepeatOfAHeldKey) {
  platform::HoldKey(1, "x");
  // Nothing queued: the wait sleeps until the first repeat and returns it.
  EXPECT_EQ(platform::WaitKey(), 'x');
  EXPECT_EQ(backend_.now_ns_, 500 * kMs);
}

}  // namespace
