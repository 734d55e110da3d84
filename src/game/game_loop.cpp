// One game: the setup with the start prompt, the piece loop and the fall loop.
#include "game/game_loop.h"

#include <string>

#include "board/army.h"
#include "board/bombs.h"
#include "board/cell_renderer.h"
#include "board/hooks.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/settings.h"
#include "extras/army_scene.h"
#include "game/game_over.h"
#include "game/game_state.h"
#include "game/song_player.h"
#include "hud/effects.h"
#include "hud/game_screen.h"
#include "hud/outline_text.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/gamepad.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "music/song_state.h"

namespace game {

bool GameOverFlag = false;
float FallInterval = 0.35f;
float LevelStep = 0.025f;
// Subtracted from FallInterval in the wait of FallStep. The key 0 sets it to FallInterval - 0.01,
// which leaves a wait of 0.01 s per row; the next key press clears it.
float DropBoost = 0.0f;
float StepStart = 0.0f;
int16_t PieceColour = 0;
int16_t FullRows[5] = {};

namespace {

constexpr double kPass_s = 0.005;  // the polling loop runs 200 passes per second

bool GameEnded() {
  return GameOverFlag;
}

}  // namespace

void InstallGameHandlers() {
  extras::InstallArmyHandlers();
  board::SetGameOverHandler(GameOver);
  // The burning wreck counts the passes of the polling loop: while it burns, none may be left
  // out.
  platform::SetPassesCountHandler([] { return board::Helicopter.wreckCount > 0; });
}

void SetUpGame() {
  platform::SetGameListensForClose(true);
  platform::SetButtonPlace(platform::ButtonPlace::Game);
  platform::ClearAwayPause();
  platform::SetMode(platform::Mode::Mode640x480);
  platform::ResetPalette();
  music::MusicOffFlag = board::option[board::kMusic] == board::kOff;
  extras::StartSoldier();
  FallInterval = 0.35f;
  LevelStep = 0.025f;
  platform::SetNumLock();
  board::BuildWallsAndFloor();
  hud::DrawGameScreen();
  // PlayPiece takes its piece from NextPieceType, so one must be drawn before the first call.
  board::NextPieceType = board::RandomShape();

  platform::SetScreenName("ready");
  hud::DrawOutlineText("DCABE", 10, 273, 220);
  platform::WaitKey();
  int16_t spark_x = 273, spark_y = 239;
  hud::ReadyWorm(spark_x, spark_y);
  platform::SetScreenName("game");

  StartGameMusic();
  board::BombCountdown = board::NewBombCountdown();
  // An arriving helicopter sets only its row, so its first column has to be given here; later ones
  // get theirs when a wreck burns out.
  board::Helicopter.column = 6;
}

bool PlayPiece() {
  if (board::OptionOn(board::kBombs)) --board::BombCountdown;
  board::PieceType = board::NextPieceType;
  board::NextPieceType = board::RandomShape();
  // The bomb goes into the next slot, not into play: a countdown of 1 drops to 0 here, the preview
  // shows the bomb, and the following call lets it fall.
  if (board::BombCountdown == 0) {
    board::NextPieceType = board::kBombPiece;
    board::BombCountdown = board::NewBombCountdown();
  }
  board::SpawnPiece(board::NextPieceType);
  if (GameEnded()) return false;
  board::DrawNextPreview();
  if (board::PieceType == board::kBombPiece) board::BombActive = 1;
  board::SpawnPiece(board::PieceType);
  if (GameEnded()) return false;
  // Gives 1..15: a random 0.5 makes 7.5, floored to 7, plus 1 is 8.
  PieceColour = static_cast<int16_t>(platform::Floor(platform::Random() * 15.0) + 1);
  if (board::BombActive != 0) PieceColour = board::cell::kBomb;

  for (;;) {
    const FallResult result = FallStep();
    if (result == FallResult::GameEnded) return false;
    if (result == FallResult::Landed) break;
  }
  LandPiece();
  return true;
}

// Moves the piece down one row at most. After Moved it is off the screen until the next call draws
// it; after Landed it is still drawn in its final cells.
FallResult FallStep() {
  board::DrawPiece(PieceColour);
  // The down key takes 1.0 off this start time, so a wait of 0.35 s is over at once.
  StepStart = platform::Clock();
  do {
    platform::PacePass(kPass_s);
    std::string key = platform::KeyPoll();
    if (key.empty()) {
      // The window's close button ends the game as Esc does; leaving the window pauses it as
      // the pause key does.
      if (platform::TakeCloseRequest()) {
        key = "\x1b";
      } else if (platform::TakeAwayPause()) {
        key = "p";
      }
    }
    if (!key.empty()) {
      // Erased at the old cells first, because the key may shift or turn the piece.
      board::DrawPiece(board::cell::kEmpty);
      // Must come before HandleKey, or the boost set by the key 0 would be lost.
      DropBoost = 0.0f;
      HandleKey(key);
      if (GameEnded()) return FallResult::GameEnded;
      board::DrawPiece(PieceColour);
    }
    extras::ArmyTick();
  } while (!(StepStart + FallInterval - DropBoost <= platform::Clock()));

  // All four cells are tested before any moves, so a blocked piece keeps its place.
  for (int i = 1; i <= 4; ++i)
    if (board::IsStone(board::ActivePiece.x[i], board::ActivePiece.y[i] + 1))
      return FallResult::Landed;
  board::DrawPiece(board::cell::kEmpty);
  for (int i = 1; i <= 4; ++i) ++board::ActivePiece.y[i];
  return FallResult::Moved;
}

void RunGame() {
  AddGameStateOnce();
  SetUpGame();
  while (PlayPiece()) {
  }
  platform::SetGameListensForClose(false);
}

}  // namespace game
