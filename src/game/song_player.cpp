// The background song player: song table, line refills from the low-queue event, music keys.
#include "game/song_player.h"

#include <cmath>
#include <string>

#include "board/settings.h"
#include "data/builtin_data.h"
#include "machine/random.h"
#include "music/music_string.h"
#include "music/song_state.h"
#include "music/synth.h"
#include "music/tone_generator.h"

namespace game {

SongTableData SongTable;

namespace {

int16_t RandomSong() {
  return static_cast<int16_t>(std::floor(static_cast<double>(platform::Random()) * 3.0) + 1);
}

void PlayLine(int song, int line) {
  music::PlayMusic("mb" + SongTable.line[line][song]);
}

}  // namespace

// Reads songs 1..3 from the built-in data, each up to and including its end marker.
void ReadSongTable() {
  for (int s = 1; s <= 3; ++s) {
    int k = 0;
    do {
      ++k;
      SongTable.line[k][s] = std::string(data::NextDataItem());
      // A song without its marker ends at the last slot rather than overrunning the table.
    } while (SongTable.line[k][s] != kSongEndMarker && k < kMaxSongLines);
    SongTable.count[s] = static_cast<int16_t>(k - 1);
  }
}

void StartGameMusic() {
  music::InitSound();
  if (board::option[board::kFirstPassDone] == 0) ReadSongTable();
  music::SongPlayer.song = RandomSong();
  music::SongPlayer.line = 1;
  if (!music::MusicOffFlag) PlayLine(music::SongPlayer.song, music::SongPlayer.line);
  music::SetLowQueueHandler(1, NextSongLine);
  music::SetMusicEvents(music::MusicEvents::On);
}

void NextSongLine() {
  if (music::SongPlayer.line < SongTable.count[music::SongPlayer.song]) {
    ++music::SongPlayer.line;
  } else {
    music::SongPlayer.line = 1;
    music::SongPlayer.previousSong = music::SongPlayer.song;
    do {
      music::SongPlayer.song = RandomSong();
    } while (music::SongPlayer.song == music::SongPlayer.previousSong);
    music::PlayMusic("mb p1");  // a whole-note rest at the tempo of the song that ended
  }
  PlayLine(music::SongPlayer.song, music::SongPlayer.line);
}

void ToggleMusic() {
  music::SetMusicEvents(music::QueuedNotes() != 0 ? music::MusicEvents::Suspended
                                                  : music::MusicEvents::On);
}

void SelectSong(int digit) {
  if (digit < 1 || digit > 3) return;
  music::SongPlayer.line = 0;
  music::SongPlayer.song = static_cast<int16_t>(digit);
}

}  // namespace game
