// The desktop's sound output: no device when muted, a PulseAudio stream of its own where a server
// answers (else SDL's), the stream stopped in silence and started again for the next tone, the
// source kept on the program's clock meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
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
    unsetenv("PULSE_SERVER");
    unlink(file_.c_str());
  }
  // Starts a private PulseAudio server for the output to find (PULSE_SERVER), SDL's driver left
  // unchosen; false when it did not start.
  bool UsePulseServer() {
    std::string error;
    if (!pulse_.Start(error)) {
      ADD_FAILURE() << error;
      return false;
    }
    unsetenv("SDL_AUDIODRIVER");
    setenv("PULSE_SERVER", pulse_.Address().c_str(), 1);
    return true;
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
  desktop_test::PulseServer pulse_;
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

// Either output: SDL's disk driver or a private PulseAudio server.
class AudioStreamTest : public AudioOutputTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    AudioOutputTest::SetUp();
    if (!GetParam()) return;
    if (!desktop_test::PulseServer::Installed()) {
      GTEST_SKIP() << "pulseaudio is not installed";
    }
    ASSERT_TRUE(UsePulseServer());
  }
};

TEST_P(AudioStreamTest, StopsInSilenceAndStartsAgainForTheNextTone) {
  const bool pulse = GetParam();
  FakeSource source;
  AudioOutput output(false, 100);
  ASSERT_TRUE(output.Open(&source)) << SDL_GetError();
  EXPECT_EQ(output.GetStats().output, pulse ? "pulseaudio" : "sdl disk");
  EXPECT_EQ(FileExists(), !pulse);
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
  const uint64_t sounding = source.device_frames_.load();
  ASSERT_TRUE(PumpUntil(output, [&] { return source.device_frames_.load() > sounding + 9600; }));
  const AudioOutput::Stats stats = output.GetStats();
  EXPECT_EQ(stats.opens, 2u);
  EXPECT_EQ(stats.restarts, 1u);
  EXPECT_GE(stats.callbacks, 2u);
  if (pulse) {
    // The server took the stream's attributes. Whether it ever ran dry depends on the machine's
    // load (the benchmark reports it); it must not have run dry on every request.
    EXPECT_GT(stats.bufferFrames, 0);
    EXPECT_GT(stats.minRequestFrames, 0);
    EXPECT_LT(stats.late, stats.callbacks);
  } else {
    EXPECT_EQ(stats.bufferFrames, AudioOutput::kDeviceFrames);
  }
  output.Close();
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "PulseAudio" : "SdlDisk");
                         });

// Which output plays: the program's PulseAudio stream where a server answers, SDL's audio where
// none does or where SDL_AUDIODRIVER chooses.
struct PathCase {
  const char* name;
  bool server;
  const char* driver;  // SDL_AUDIODRIVER; "" unset
  const char* output;  // nullptr: anything but "pulseaudio"
  const char* notPulse;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

class AudioPathTest : public AudioOutputTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(AudioPathTest, ChoosesTheOutput) {
  const PathCase& c = GetParam();
  if (!desktop_test::PulseServer::Installed()) {
    GTEST_SKIP() << "pulseaudio is not installed";
  }
  if (c.server) {
    ASSERT_TRUE(UsePulseServer());
  } else {
    setenv("PULSE_SERVER", ("unix:" + desktop_test::TempPath("no-server")).c_str(), 1);
  }
  if (*c.driver) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  FakeSource source;
  AudioOutput output(false, 100);
  const bool playing = output.Open(&source);
  const AudioOutput::Stats stats = output.GetStats();
  if (c.output) {
    EXPECT_TRUE(playing);
    EXPECT_EQ(stats.output, c.output);
  } else {
    EXPECT_NE(stats.output, "pulseaudio");
  }
  EXPECT_EQ(stats.notPulse.rfind(c.notPulse, 0), 0u) << stats.notPulse;
  output.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioPathTest,
    ::testing::Values(PathCase{"ServerAnswers", true, "", "pulseaudio", ""},
                      PathCase{"NoServer", false, "", nullptr, "no PulseAudio server"},
                      PathCase{"DriverChosen", true, "disk", "sdl disk", "SDL_AUDIODRIVER is set"}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

}  // namespace
