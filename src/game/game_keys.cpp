// The game's key table: moves, drops, turns, music, pause, help, boss key, shell and the end.
#include <string_view>

#include "board/acid_meter.h"
#include "board/hooks.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/rotation.h"
#include "extras/acid_rain.h"
#include "game/game_loop.h"
#include "game/song_player.h"
#include "hud/effects.h"
#include "hud/game_screen.h"
#include "machine/display.h"
#include "machine/failure.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "music/song_state.h"
#include "music/tone_generator.h"
#include "pages/read_me.h"

namespace game {

namespace {

constexpr char kNul = '\0';

bool IsExtended(std::string_view key, int scan_code) {
  return key.size() == 2 && key[0] == kNul &&
         static_cast<unsigned char>(key[1]) == static_cast<unsigned char>(scan_code);
}

bool IsChar(std::string_view key, char c) {
  return key.size() == 1 && key[0] == c;
}

bool IsAnyChar(std::string_view key, std::string_view chars) {
  return key.size() == 1 && chars.find(key[0]) != std::string_view::npos;
}

// Shifts the piece one column when none of its cells would enter a stone or a wall.
void MoveSideways(int dx) {
  for (int i = 1; i <= 4; ++i)
    if (board::IsStone(board::ActivePiece.x[i] + dx, board::ActivePiece.y[i])) return;
  for (int i = 1; i <= 4; ++i)
    board::ActivePiece.x[i] = static_cast<int16_t>(board::ActivePiece.x[i] + dx);
}

void BackToTheGame() {
  platform::SetMode(platform::Mode::Mode640x480);
  hud::DrawGameScreen();
  platform::SetScreenName("game");
  music::SetMusicEvents(music::MusicEvents::On);
}

// F10: a plain DOS prompt with a blinking cursor hides the game until any key.
void BossKey() {
  platform::SetMode(platform::Mode::ModeText80x25);
  platform::SetScreenName("boss");
  music::SetMusicEvents(music::MusicEvents::Suspended);
  platform::SetTextCursor(1, 1);
  platform::Print("C:\\DOS>", platform::PrintEnd::Stay);
  platform::SetTextCursor(1, 8, 1);
  platform::WaitKey();
  BackToTheGame();
}

void IgnoreShellFailure(std::string_view, std::string_view) {}

// F11: the user's command shell on the text screen. Where there is no terminal to run it in,
// a line says so and any key returns to the game, which goes on unharmed.
void CommandShell() {
  platform::SetMode(platform::Mode::ModeText80x25);
  platform::SetScreenName("shell");
  music::SetMusicEvents(music::MusicEvents::Suspended);
  music::StopMusicForShell();
  // A missing shell is expected here and handled on the spot, not by the error policy (which
  // would end the program while no highscore table has been shown yet).
  const platform::FailureSink policy = platform::CurrentFailureSink();
  platform::SetFailureSink(IgnoreShellFailure);
  const bool ran = platform::RunShell("c:\\command");
  platform::SetFailureSink(policy);
  if (!ran) {
    platform::SetTextCursor(1, 1);
    platform::Print("No command shell available. Press a key.", platform::PrintEnd::Stay);
    platform::WaitKey();
  }
  BackToTheGame();
}

void Pause() {
  hud::GreyPalette();
  platform::SetScreenName("pause");
  platform::SetGamePaused(true);  // the window's title says how to go on
  platform::WaitKey();
  platform::SetGamePaused(false);
  platform::ResetPalette();
  platform::SetScreenName("game");
}

// F1: the help page; the music stays suspended until it is switched on again.
void Info() {
  music::SetMusicEvents(music::MusicEvents::Suspended);
  pages::InfoPages();
  hud::DrawGameScreen();
  platform::SetScreenName("game");
}

}  // namespace

void HandleKey(std::string_view key) {
  using platform::scan::kDown, platform::scan::kF1, platform::scan::kF10, platform::scan::kF11,
      platform::scan::kLeft, platform::scan::kRight, platform::scan::kUp;
  if (IsExtended(key, kLeft) || IsChar(key, '4')) {
    MoveSideways(-1);
  } else if (IsExtended(key, kRight) || IsChar(key, '6')) {
    MoveSideways(1);
  } else if (IsExtended(key, kDown) || IsChar(key, '5')) {
    StepStart -= 1.0f;
  } else if (IsExtended(key, kF10)) {
    BossKey();
  } else if (IsExtended(key, kF11)) {
    CommandShell();
  } else if (IsAnyChar(key, "sSmM")) {
    ToggleMusic();
  } else if (IsChar(key, '\r') || IsExtended(key, kUp) || IsAnyChar(key, "8+")) {
    board::RotatePiece(board::PieceType);
  } else if (IsChar(key, '\x1b')) {
    board::RunGameOver();
  } else if (IsAnyChar(key, "Pp")) {
    Pause();
  } else if (IsExtended(key, kF1)) {
    Info();
  } else if (IsAnyChar(key, "12379")) {
    SelectSong(key[0] - '0');
  } else if (IsChar(key, '0')) {
    DropBoost = FallInterval - 0.01f;
  } else if (IsChar(key, ' ')) {
    if (board::AcidMeter.value >= 100) extras::AcidRain();
  } else if (IsChar(key, 't')) {
    platform::EndProgram(0);
  }
}

}  // namespace game
