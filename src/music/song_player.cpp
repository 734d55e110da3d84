// The background song player: song table, line refills from the low-queue event, music keys.
#include "music/song_player.h"

#include <cmath>
#include <string>

#include "app/settings.h"
#include "data/builtin_data.h"
#include "game/game_loop.h"
#include "music/music_string.h"
#include "music/synth.h"
#include "music/tone_generator.h"
#include "platform/input.h"

namespace music {

SongTableData SongTable;
SongPlayerState SongPlayer;

namespace {

int16_t RandomSong() {
  return static_cast<int16_t>(std::floor(static_cast<double>(platform::Random()) * 3.0) + 1);
}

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

void PlayLine(int song, int line) {
  PlayMusic("mb" + SongTable.line[line][song]);
}

}  // namespace

void StartGameMusic() {
  InitSound();
  if (app::option[app::kFirstPassDone] == 0) ReadSongTable();
  SongPlayer.song = RandomSong();
  SongPlayer.line = 1;
  if (game::MusicOffFlag == 0.0f) PlayLine(SongPlayer.song, SongPlayer.line);
  SetLowQueueHandler(1, NextSongLine);
  SetMusicEvents(MusicEvents::On);
}

void NextSongLine() {
  if (SongPlayer.line < SongTable.count[SongPlayer.song]) {
    ++SongPlayer.line;
  } else {
    SongPlayer.line = 1;
    SongPlayer.previousSong = SongPlayer.song;
    do {
      SongPlayer.song = RandomSong();
    } while (SongPlayer.song == SongPlayer.previousSong);
    PlayMusic("mb p1");  // a whole-note rest at the tempo of the song that ended
  }
  PlayLine(SongPlayer.song, SongPlayer.line);
}

void ToggleMusic() {
  SetMusicEvents(QueuedNotes() != 0 ? MusicEvents::Suspended : MusicEvents::On);
}

void SelectSong(int digit) {
  if (digit < 1 || digit > 3) return;
  SongPlayer.line = 0;
  SongPlayer.song = static_cast<int16_t>(digit);
}

void StopMusicForShell() {
  const bool was_sounding = GeneratorRunning();
  StopAndClear();
  if (was_sounding && game::MusicOffFlag == 0.0f) RememberEvent();
}

}  // namespace music
