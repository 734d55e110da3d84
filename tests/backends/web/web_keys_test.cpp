// The browser backend's keys from the page's own controls: a word typed into the page's text
// field waits for room in the key queue instead of overflowing it, a pressed key does not, and
// the page hears when the program reads a typed line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backends/backends.h"
#include "backends/web/web_glue_fake.h"
#include "machine/backend.h"
#include "machine/display.h"
#include "machine/keys.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

class WebKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_fake::Reset();
    platform::ClearKeys();
    backend_ = platform::MakeWebBackend();
    platform::SetBackend(backend_.get());
    web_fake::ThePage().started = true;
  }
  void TearDown() override { platform::ClearKeys(); }
  std::unique_ptr<platform::Backend> backend_;
};

TEST_F(WebKeysTest, TypedTextWaitsForRoomWhilePressedKeysBeyondTheQueueAreDropped) {
  const std::string word = "abcdefghijklmnopqrst";  // 20 characters, the queue holds 15
  for (const int holder : {-1, 1}) {
    SCOPED_TRACE(holder);
    platform::ClearKeys();
    for (char c : word) web_fake::ThePage().keys.emplace_back(c, holder);
    backend_->Wait(backend_->NowNs() + kMs, true);
    std::string read;
    for (std::string key = platform::KeyPoll(); !key.empty(); key = platform::KeyPoll()) {
      read += key;
      backend_->Wait(backend_->NowNs() + kMs, false);
    }
    EXPECT_EQ(read, holder < 0 ? word : word.substr(0, platform::kKeyQueueCapacity));
  }
}

TEST_F(WebKeysTest, ThePageHearsWhileALineIsRead) {
  platform::SetMode(platform::Mode::ModeText80x25);
  web_fake::ThePage().keys = {{'B', -1}, {'o', -1}, {'b', -1}, {13, -1}};
  EXPECT_EQ(platform::ReadLine("Name: "), "Bob");
  EXPECT_EQ(web_fake::ThePage().lineEntries, (std::vector<int>{1, 0}));
}

}  // namespace
