// One game: the setup with the start prompt, the piece loop and the fall loop.
#include "game/game_loop.h"

#include <string>

#include "app/settings.h"
#include "extras/army.h"
#include "extras/army_scene.h"
#include "game/bombs.h"
#include "game/cell_renderer.h"
#include "game/game_state.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "hud/effects.h"
#include "hud/game_screen.h"
#include "hud/outline_text.h"
#include "music/song_player.h"
#include "platform/bench_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screens/game_over.h"

namespace game {

float GameOverFlag = 0.0f;
float MusicOffFlag = 0.0f;
float FallInterval = 0.35f;
float LevelStep = 0.025f;
float DropBoost = 0.0f;
float StepStart = 0.0f;
int16_t PieceColour = 0;
int16_t FullRows[5] = {};

namespace {

constexpr double kPass_s = 0.005;  // the polling loop runs 200 passes per second
GameOverHandler g_game_over = screens::GameOver;

bool GameEnded() {
  return GameOverFlag == 1.0f;
}

}  // namespace

void SetGameOverHandler(GameOverHandler handler) {
  g_game_over = handler ? handler : screens::GameOver;
}

void RunGameOver() {
  g_game_over();
}

void SetUpGame() {
  platform::SetMode(platform::Mode::Mode640x480);
  platform::ResetPalette();
  MusicOffFlag = app::option[app::kMusic] == app::kOff ? 1.0f : 0.0f;
  extras::StartSoldier();
  FallInterval = 0.35f;
  LevelStep = 0.025f;
  platform::SetNumLock();
  BuildWallsAndFloor();
  hud::DrawGameScreen();
  NextPieceType = RandomShape();

  platform::SetScreenName("ready");
  hud::DrawOutlineText("DCABE", 10, 273, 220);
  platform::WaitKey();
  int16_t spark_x = 273, spark_y = 239;
  hud::ReadyWorm(spark_x, spark_y);
  platform::SetScreenName("game");

  music::StartGameMusic();
  BombCountdown = NewBombCountdown();
  extras::Helicopter.column = 6;
}

bool PlayPiece() {
  if (app::OptionOn(app::kBombs)) --BombCountdown;
  PieceType = NextPieceType;
  NextPieceType = RandomShape();
  if (BombCountdown == 0) {
    NextPieceType = kBombPiece;
    BombCountdown = NewBombCountdown();
  }
  SpawnPiece(NextPieceType);
  if (GameEnded()) return false;
  DrawNextPreview();
  if (PieceType == kBombPiece) BombActive = 1;
  SpawnPiece(PieceType);
  if (GameEnded()) return false;
  PieceColour = static_cast<int16_t>(platform::Floor(platform::Random() * 15.0) + 1);
  if (BombActive != 0) PieceColour = cell::kBomb;

  for (;;) {
    const FallResult result = FallStep();
    if (result == FallResult::GameEnded) return false;
    if (result == FallResult::Landed) break;
  }
  LandPiece();
  return true;
}

FallResult FallStep() {
  DrawPiece(PieceColour);
  StepStart = platform::Clock();
  do {
    platform::PacePass(kPass_s);
    const std::string key = platform::KeyPoll();
    if (!key.empty()) {
      DrawPiece(cell::kEmpty);
      DropBoost = 0.0f;
      HandleKey(key);
      if (GameEnded()) return FallResult::GameEnded;
      DrawPiece(PieceColour);
    }
    extras::ArmyTick();
  } while (!(StepStart + FallInterval - DropBoost <= platform::Clock()));

  for (int i = 1; i <= 4; ++i)
    if (IsStone(ActivePiece.x[i], ActivePiece.y[i] + 1)) return FallResult::Landed;
  DrawPiece(cell::kEmpty);
  for (int i = 1; i <= 4; ++i) ++ActivePiece.y[i];
  return FallResult::Moved;
}

void RunGame() {
  AddGameStateOnce();
  SetUpGame();
  while (PlayPiece()) {
  }
}

}  // namespace game
