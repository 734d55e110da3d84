// The program's top level: start-up, the endless loop of screens, and the reset between games.
#include "app/main_flow.h"

#include <string>

#include "base/json.h"
#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "game/game_loop.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/random.h"
#include "music/synth.h"
#include "screens/intro.h"
#include "screens/main_menu.h"
#include "screens/title.h"

namespace app {

namespace {

GameHook g_before_game = nullptr;
GameHook g_after_game = nullptr;

void AddOptionState() {
  platform::AddStateProvider([](platform::JsonWriter& state) {
    state.Key("option");
    state.BeginArray();
    for (int16_t value : board::option) state.Value(value);
    state.EndArray();
  });
}

}  // namespace

void StartUp() {
  game::InstallGameHandlers();
  music::InitSound();  // the speaker runs from the start, silent until music is queued
  board::Playfield.Clear();
  board::ColourField.Clear();
  for (int i = board::kMusic; i <= board::kAcidRain; ++i) board::option[i] = board::kOn;
  data::RestoreData();  // the loaders read the built-in list from its start
  // The loaders draw the helicopter's camouflage from the generator before it is seeded, so
  // the pattern is the same in every run.
  data::LoadImageTables();
  data::LoadBlockFont();
  data::LoadOutlineGlyphs();
  platform::SeedRandom(platform::Clock());
  AddOptionState();
}

void MainLoopPass() {
  platform::SetMode(platform::Mode::Mode640x480);
  platform::ClearScreen();
  if (board::option[board::kFirstPassDone] == 0) {
    screens::RunIntro();
    platform::ClearScreen();
    screens::TitleScreen();
    platform::ClearScreen();
  }
  screens::MainMenu();
  if (g_before_game) g_before_game();
  game::RunGame();
  if (g_after_game) g_after_game();
  platform::ResetPalette();
  ResetGameState();
  board::option[board::kFirstPassDone] = 1;
}

void MainFlow() {
  StartUp();
  for (;;) MainLoopPass();
}

void SetGameHooks(GameHook before_game, GameHook after_game) {
  g_before_game = before_game;
  g_after_game = after_game;
}

void ResetGameState() {
  board::BombActive = 0;
  board::BombCountdown = 0;

  board::Helicopter.present = 0;
  board::Helicopter.wreckCount = 0;
  board::Helicopter.column = 0;
  board::Helicopter.row = 0;
  board::Helicopter.timer = 0.0f;
  board::Helicopter.rotorPhase = 0;

  board::ScoreBoard.bodyCount = 0;
  board::Soldier.pose = 0;
  board::Soldier.stuckCount = 0;
  board::AcidMeter.value = 0;
  board::AcidMeter.fullRedraw = false;
  board::Soldier.column = 0;
  board::Soldier.row = 0;
  board::Soldier.timer = 0.0f;

  board::Playfield.Clear();
  board::ColourField.Clear();

  board::ScoreBoard.points = 0;
  board::ScoreBoard.lines = 0;
  board::ScoreBoard.level = 0;
  board::NextPieceType = 0;
  game::GameOverFlag = false;
  // Kept on purpose: the options, the first-pass flag, ErrorFlag, the song selection and the
  // soldier's parachute flag.
}

}  // namespace app
