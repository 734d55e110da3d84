// The desktop's sound output: no device when muted, the stream stopped in silence and started
// again for the next tone, the source kept on the program's clock meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;
using platform::sdl::AudioOutput;

// A source that is silent or sounds as the test says, counting what it renders and where.
class FakeSource : public platform::AudioSource {
 public:
  void Render(float* out, int frames, int /*rate_hz*/) override {
    const bool on_device = std::this_thread::get_id() != program_thread_;
    (on_device ? device_frames_ : program_frames_).fetch_add(static_cast<uint64_t>(frames));
    for (int i = 0; i < frames; ++i) out[i] = sounding_.load() ? 0.25f : 0.0f;
  }
  bool Idle() override { return !sounding_.load(); }
  void DeviceStopped() override { stops_.fetch_add(1); }

  std::thread::id program_thread_ = std::this_thread::get_id();
  std::atomic<bool> sounding_{false};
  std::atomic<uint64_t> device_frames_{0};
  std::atomic<uint64_t> program_frames_{0};
  std::atomic<int> stops_{0};
};

// SDL's disk driver stands in for a sound card: it writes what it plays into a file that it
// creates when the device opens.
class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = desktop_test::TempPath("audio-output.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unlink(file_.c_str());
  }
  bool FileExists() const {
    struct stat st {};
    return stat(file_.c_str(), &st) == 0;
  }
  static uint64_t Now() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  // Pumps as a wait of the program would until `done` holds, or 10 s.
  template <typename Done>
  bool PumpUntil(AudioOutput& output, Done done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      output.Pump(Now());
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::string file_;
};

TEST_F(AudioOutputTest, MutedOpensNoDeviceAndKeepsTheSourceOnTheClock) {
  FakeSource source;
  AudioOutput output(true, 100);
  EXPECT_FALSE(output.Open(&source));
  source.sounding_ = true;  // a tone: still no device
  const uint64_t start = Now();
  output.Pump(start);
  output.Pump(start + 500'000'000);  // half a second on the program's clock
  EXPECT_FALSE(output.DevicePlaying());
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(output.GetStats().opens, 0u);
  EXPECT_EQ(source.device_frames_.load(), 0u);
  EXPECT_EQ(source.program_frames_.load(), 24'000u);  // 0.5 s at 48 kHz, on the program's clock
}

TEST_F(AudioOutputTest, StopsInSilenceAndStartsAgainForTheNextTone) {
  FakeSource source;
  AudioOutput output(false, 100);
  ASSERT_TRUE(output.Open(&source)) << SDL_GetError();
  EXPECT_TRUE(FileExists());
  // Silence: after a short while the device is closed, and the program's thread takes over.
  ASSERT_TRUE(PumpUntil(output, [&] { return !output.DevicePlaying(); }));
  EXPECT_EQ(source.stops_.load(), 1);
  EXPECT_GT(source.device_frames_.load(), 0u);
  const uint64_t before = source.program_frames_.load();
  ASSERT_TRUE(PumpUntil(output, [&] { return source.program_frames_.load() > before + 4800; }));
  EXPECT_FALSE(output.DevicePlaying());
  // A tone: the device opens again and plays it.
  source.sounding_ = true;
  const uint64_t device_before = source.device_frames_.load();
  output.Pump(Now());
  EXPECT_TRUE(output.DevicePlaying());
  ASSERT_TRUE(PumpUntil(output, [&] { return source.device_frames_.load() > device_before; }));
  const AudioOutput::Stats stats = output.GetStats();
  EXPECT_EQ(stats.opens, 2u);
  EXPECT_EQ(stats.restarts, 1u);
  EXPECT_EQ(stats.bufferFrames, AudioOutput::kDeviceFrames);
  output.Close();
}

}  // namespace
