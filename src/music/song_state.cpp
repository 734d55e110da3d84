// The song player's record and the shell's stop of the music.
#include "music/song_state.h"

#include "music/tone_generator.h"

namespace music {

SongPlayerState SongPlayer;
bool MusicOffFlag = false;

void StopMusicForShell() {
  const bool was_sounding = GeneratorRunning();
  StopAndClear();
  if (was_sounding && !MusicOffFlag) RememberEvent();
}

}  // namespace music
