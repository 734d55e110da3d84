// Benchmark: CPU time the synthesiser's audio callback takes per second of sound, over 60 s of
// the built-in songs played by the song player on a virtual clock.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "board/settings.h"
#include "data/builtin_data.h"
#include "game/game_loop.h"
#include "game/song_player.h"
#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/failure.h"
#include "music/song_state.h"
#include "music/synth.h"

namespace {

constexpr int kRate_hz = 48000;
constexpr int kBlockFrames = 512;  // a device callback's buffer
constexpr double kSoundSeconds = 60.0;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Virtual time; every wait renders the sound that became due, in device-sized blocks, and
// accounts the CPU time of the Render calls alone.
class BenchBackend : public platform::Backend {
 public:
  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return 43200.0; }
  void Wait(uint64_t deadline_ns, bool) override {
    if (deadline_ns != UINT64_MAX && deadline_ns > now_ns_) now_ns_ = deadline_ns;
    const uint64_t due =
        now_ns_ / 1'000'000'000 * kRate_hz + now_ns_ % 1'000'000'000 * kRate_hz / 1'000'000'000;
    while (source_ && rendered_ + kBlockFrames <= due) {
      const double t0 = ThreadCpuSeconds();
      source_->Render(block_.data(), kBlockFrames, kRate_hz);
      render_seconds_ += ThreadCpuSeconds() - t0;
      rendered_ += kBlockFrames;
      for (float x : block_) sounding_ += x != 0.0f;
    }
  }
  bool OpenAudio(platform::AudioSource* source) override {
    source_ = source;
    return true;
  }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}

  double SoundSeconds() const { return static_cast<double>(rendered_) / kRate_hz; }
  double render_seconds_ = 0.0;
  uint64_t sounding_ = 0;

 private:
  uint64_t now_ns_ = 0;
  uint64_t rendered_ = 0;
  platform::AudioSource* source_ = nullptr;
  std::vector<float> block_ = std::vector<float>(kBlockFrames);
};

void Fail(std::string_view operation, std::string_view reason) {
  std::fprintf(stderr, "music_bench: %.*s failed: %.*s\n", static_cast<int>(operation.size()),
               operation.data(), static_cast<int>(reason.size()), reason.data());
  std::exit(1);
}

}  // namespace

int main() {
  BenchBackend backend;
  platform::SetBackend(&backend);
  platform::SetFailureSink(Fail);
  // The song lines follow the image data in the built-in list.
  data::RestoreData();
  for (int i = 0; i < data::kImageItemCount; ++i) data::NextDataItem();
  board::option[board::kFirstPassDone] = 0;
  music::MusicOffFlag = false;
  music::InitSound();
  game::StartGameMusic();
  // The game loop's pace: a pass every 5 ms, each a safe point for the song refills.
  while (backend.SoundSeconds() < kSoundSeconds) platform::PacePass(0.005);
  const double percent = backend.render_seconds_ / backend.SoundSeconds() * 100.0;
  std::fprintf(stderr, "music_bench: %.1f s of sound (%.1f s sounding), %.4f s CPU in Render\n",
               backend.SoundSeconds(), static_cast<double>(backend.sounding_) / kRate_hz,
               backend.render_seconds_);
  std::printf("audio-callback-cpu-percent-per-second-of-sound: %.4f\n", percent);
  return 0;
}
