// The program's top level: start-up, the endless loop of screens, and the reset between games.
#include "app/main_flow.h"

#include <string>

#include "app/settings.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "extras/acid_meter.h"
#include "extras/army.h"
#include "game/bombs.h"
#include "game/game_loop.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "hud/score_panel.h"
#include "music/synth.h"
#include "platform/bench_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screens/intro.h"
#include "screens/main_menu.h"
#include "screens/title.h"

namespace app {

int16_t option[5] = {0, 1, 1, 1, 1};

namespace {

void AddOptionState() {
  platform::AddStateProvider([](platform::Json& state) {
    state["option"] =
        platform::Json::array({option[0], option[1], option[2], option[3], option[4]});
  });
}

}  // namespace

void StartUp() {
  music::InitSound();  // the speaker runs from the start, silent until music is queued
  game::Playfield.Clear();
  game::ColourField.Clear();
  for (int i = kMusic; i <= kAcidRain; ++i) option[i] = kOn;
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
  if (option[kFirstPassDone] == 0) {
    screens::RunIntro();
    platform::ClearScreen();
    screens::TitleScreen();
    platform::ClearScreen();
  }
  screens::MainMenu();
  game::RunGame();
  platform::ResetPalette();
  ResetGameState();
  option[kFirstPassDone] = 1;
}

void MainFlow() {
  StartUp();
  for (;;) MainLoopPass();
}

void ResetGameState() {
  game::BombActive = 0;
  game::BombCountdown = 0;

  extras::Helicopter.present = 0;
  extras::Helicopter.wreckCount = 0;
  extras::Helicopter.column = 0;
  extras::Helicopter.row = 0;
  extras::Helicopter.timer = 0.0f;
  extras::Helicopter.rotorPhase = 0;

  hud::ScoreBoard.bodyCount = 0;
  extras::Soldier.pose = 0;
  extras::Soldier.stuckCount = 0;
  extras::AcidMeter.value = 0;
  extras::AcidMeter.fullRedraw = 0;
  extras::Soldier.column = 0;
  extras::Soldier.row = 0;
  extras::Soldier.timer = 0.0f;

  game::Playfield.Clear();
  game::ColourField.Clear();

  hud::ScoreBoard.points = 0;
  hud::ScoreBoard.lines = 0;
  hud::ScoreBoard.level = 0;
  game::NextPieceType = 0;
  game::GameOverFlag = 0.0f;
  // Kept on purpose: the options, the first-pass flag, ErrorFlag, the song selection and the
  // soldier's parachute flag.
}

}  // namespace app
