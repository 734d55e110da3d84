// The speaker through the real program: the WAV the bench records of a game's first note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/builtin_data.h"
#include "music/music_string.h"
#include "support/bench_run.h"

namespace {

constexpr int kRate_hz = 48000;
constexpr double kTickSeconds = 2048.0 / 1193180.0;

// The samples of a mono 16-bit WAV as the bench writes it (a 44-byte header).
std::vector<int16_t> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           static_cast<uint8_t>(bytes[i + 1]) << 8));
  return samples;
}

// The first line of song `song` (1..3) in the built-in list, where "MUSIKENDE" ends each song.
std::string FirstLineOfSong(int song) {
  int item = 0;
  for (int s = 1; s < song; ++s) {
    while (std::string(data::kSongItems[item]) != "MUSIKENDE") ++item;
    ++item;
  }
  return data::kSongItems[item];
}

TEST(GameAudioBench, TheFirstNoteOfTheGameSoundsAtItsPitchForItsTicks) {
  const std::string dir = bench_support::TempDir("game_audio");
  const std::string wav = dir + "/game.wav";
  const auto run = bench_support::RunBench({},
                                           "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun "
                                           "1\nkey x\nrun 4\naudio " +
                                               wav + "\nstate\n",
                                           60, dir);
  ASSERT_EQ(run.status, 0);
  ASSERT_GE(run.lines.size(), 3u);
  const std::string& state = run.lines[run.lines.size() - 2];
  const size_t at = state.find("\"song\":");
  ASSERT_NE(at, std::string::npos) << state;
  const int song = std::atoi(state.c_str() + at + 7);
  ASSERT_GE(song, 1);
  ASSERT_LE(song, 3);

  // What the first line of that song starts with, from the built-in songs themselves.
  const auto parsed = music::ParseMusicString(FirstLineOfSong(song), music::MusicState{});
  ASSERT_TRUE(parsed.has_value());
  music::ToneEntry first;
  for (const music::ToneEntry& e : parsed->entries) {
    if (e.frequencyHz > 0) {
      first = e;
      break;
    }
  }
  ASSERT_GT(first.frequencyHz, 0);
  const double speaker_hz = 1193180.0 / std::floor(1193180.0 / first.frequencyHz);

  const std::vector<int16_t> samples = ReadWav(wav);
  ASSERT_GT(samples.size(), static_cast<size_t>(5 * kRate_hz));

  // The note starts where the silence before the game ends, and lasts until the gap after it.
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1000) ++onset;
  ASSERT_LT(onset, samples.size());
  size_t end = onset;
  size_t quiet = 0;
  for (size_t i = onset; i < samples.size() && quiet < kRate_hz / 1000; ++i) {
    quiet = std::abs(samples[i]) < 1000 ? quiet + 1 : 0;
    end = i;
  }
  const double length_s = static_cast<double>(end - quiet - onset) / kRate_hz;
  EXPECT_NEAR(length_s, first.durationTicks * kTickSeconds, kTickSeconds);

  // Its pitch, from the sign changes over the steady middle of the note.
  const size_t from = onset + kRate_hz / 100, to = onset + kRate_hz / 100 * 8;
  int changes = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++changes;
  const double hz = changes / 2.0 / (static_cast<double>(to - from) / kRate_hz);
  EXPECT_NEAR(hz, speaker_hz, speaker_hz * 0.005);
}

}  // namespace
