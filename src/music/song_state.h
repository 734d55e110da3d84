// What the music keeps of the game's song player: the current song and line, whether the game's
// music is off, and what the command shell does to the music.
#pragma once

#include <cstdint>

namespace music {

// The player's state for the run: the current song 1..3, its current line (0: start the song
// from its first line at the next line change) and the song that just ended.
struct SongPlayerState {
  int16_t song = 0;
  int16_t line = 0;
  int16_t previousSong = 0;
};
extern SongPlayerState SongPlayer;

extern bool MusicOffFlag;  // set when the game started with MUSIC off

// What the command shell does to the music: the generator stops and its queue is emptied
// without an event, and music that was sounding goes on with the next line once delivery is
// switched On again.
void StopMusicForShell();

}  // namespace music
