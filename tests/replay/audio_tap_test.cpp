// The audio tap: rendered on the program's thread up to the clock, played by a device thread.
#include "replay/audio_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts its samples: sample i has the value i (as a float, exact for the sizes used).
class Counter final : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int) override {
    for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(next_++);
  }
  uint64_t next_ = 1;
};

TEST(AudioTap, SamplesAtCountsWholeSamplesWithoutDrift) {
  using platform::AudioTap;
  EXPECT_EQ(AudioTap::SamplesAt(0), 0u);
  EXPECT_EQ(AudioTap::SamplesAt(20'833), 0u);  // just under one sample
  EXPECT_EQ(AudioTap::SamplesAt(20'834), 1u);
  EXPECT_EQ(AudioTap::SamplesAt(3'000'000'000), 144'000u);
}

// A backend rendering on the program's thread pulls through the tap, never past the clock.
TEST(AudioTap, TheProgramsThreadPullsUpToTheClockAndNoFurther) {
  uint64_t limit = 100;
  platform::AudioTap tap([&limit] { return limit; });
  Counter source;
  tap.SetSource(&source);
  std::vector<float> out(150, -1.0f);
  tap.Render(out.data(), 150, platform::AudioTap::kRate_hz);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[99], 100.0f);
  EXPECT_EQ(out[100], 0.0f);  // past the clock: silence, the generator stays put
  EXPECT_EQ(tap.Rendered(), 100u);
  tap.RenderTo(80);  // already there
  EXPECT_EQ(tap.Rendered(), 100u);
  tap.RenderTo(120);
  EXPECT_EQ(tap.Rendered(), 120u);
  tap.PassThrough();  // after a replay's hand-over the backend renders the source itself
  tap.Render(out.data(), 10, platform::AudioTap::kRate_hz);
  EXPECT_EQ(out[0], 121.0f);
}

// The program renders while a device thread plays: every sample comes once, in order, after
// the prebuffer; nothing is rendered on the device's thread.
TEST(AudioTap, ADeviceThreadPlaysWhatTheProgramRendered) {
  platform::AudioTap tap([] { return uint64_t{0}; });
  Counter source;
  tap.SetSource(&source);
  constexpr uint64_t kTotal = 48'000;
  std::atomic<bool> rendered{false};
  std::vector<float> played;
  std::thread device([&] {
    std::vector<float> buffer(256);
    int quiet = 0;  // buffers of silence in a row once everything was rendered
    while (quiet < 20) {
      tap.Render(buffer.data(), static_cast<int>(buffer.size()), platform::AudioTap::kRate_hz);
      bool sound = false;
      for (float v : buffer) {
        if (v == 0.0f) continue;
        played.push_back(v);
        sound = true;
      }
      quiet = rendered.load() && !sound ? quiet + 1 : 0;
      std::this_thread::yield();
    }
  });
  for (uint64_t n = 480; n <= kTotal; n += 480) {
    tap.RenderTo(n);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  rendered = true;
  device.join();
  ASSERT_GE(played.size(), 1000u);
  // In order and without repeats (some may be dropped while the ring was full).
  for (size_t i = 1; i < played.size(); ++i) ASSERT_GT(played[i], played[i - 1]) << i;
  EXPECT_EQ(source.next_, kTotal + 1);
}

}  // namespace

// Sounds 0.5 while told to, else silence; idle when silent.
class Switch final : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int) override {
    for (int i = 0; i < frames; ++i) out[i] = sounding_ ? 0.5f : 0.0f;
  }
  bool Idle() override { return !sounding_; }
  bool sounding_ = false;
};

// A device stopped in a silence: the tap is idle once the ring's sound has played, takes
// nothing into the ring meanwhile, and a restarted device plays the next tone from its start.
TEST(AudioTap, AfterTheDeviceStoppedTheRingStartsWithTheNextTone) {
  platform::AudioTap tap([] { return uint64_t{0}; });
  Switch source;
  tap.SetSource(&source);
  std::vector<float> out(4800);
  auto play = [&](int frames) {  // the device's thread, once
    std::thread device([&] { tap.Render(out.data(), frames, platform::AudioTap::kRate_hz); });
    device.join();
  };
  source.sounding_ = true;
  tap.RenderTo(2400);
  EXPECT_FALSE(tap.Idle());
  source.sounding_ = false;
  tap.RenderTo(4800);
  EXPECT_FALSE(tap.Idle());  // the tone still waits in the ring
  play(4800);
  EXPECT_TRUE(tap.HasDevice());
  EXPECT_TRUE(tap.Idle());
  tap.DeviceStopped();
  EXPECT_FALSE(tap.HasDevice());
  tap.RenderTo(48'000);  // a second of silence: nothing for the ring
  source.sounding_ = true;
  tap.RenderTo(48'000 + 4800);
  EXPECT_FALSE(tap.Idle());
  play(4800);
  // The restarted device plays the tone after the prebuffer, with no silence before it.
  const auto first = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(first, out.end());
  EXPECT_LE(first - out.begin(), 2);
}
