// The end of a game: the music runs out, the pulsing score box, then the highscore table.
#include "game/game_over.h"

#include <cmath>

#include "board/score_board.h"
#include "game/game_loop.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/gamepad.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "music/tone_generator.h"
#include "pages/highscores.h"

namespace game {

namespace {

constexpr double kThirdTurn = 2.0943951026666667;
constexpr double kTwoThirdsTurn = 4.1887902053333335;
// The pulse has no timing of its own: two passes per displayed frame make one colour cycle
// (about 700 passes) last about six seconds.
constexpr int kPassesPerFrame = 2;

int PulseComponent(double angle) {
  return std::abs(platform::Floor(63 * std::sin(angle)));
}

}  // namespace

std::string GameOverText(long points) {
  return "SCORE: " + platform::NumberText(points);
}

int GameOverColumn(const std::string& text) {
  return 40 - static_cast<int>(text.size()) / 2;
}

void GameOverBox() {
  platform::SetScreenName("gameover");
  for (int n = 2; n >= 0; --n) {
    platform::FillBox(190 - 10 * n, 190 - 10 * n, 450 + 10 * n, 240 + 10 * n, 11 + n);
    platform::FillBox(200, 200, 440, 230, 0);
  }
  platform::SetForeground(14);
  const std::string text = GameOverText(board::ScoreBoard.points);
  platform::SetTextCursor(14, GameOverColumn(text));
  platform::Print(text, platform::PrintEnd::Stay);

  float phase = 0.0f;
  for (;;) {
    phase += 0.009f;
    const int r = PulseComponent(phase);
    const int g = PulseComponent(phase + kThirdTurn);
    const int b = PulseComponent(phase + kTwoThirdsTurn);
    platform::SetPaletteEntry(11, platform::MakePaletteValue(r, g, 0));
    platform::SetPaletteEntry(12, platform::MakePaletteValue(r, 0, b));
    platform::SetPaletteEntry(13, platform::MakePaletteValue(0, g, b));
    platform::SetPaletteEntry(14, platform::MakePaletteValue(r, g, b));
    if (platform::KeyPoll() == "\r") break;  // every other key is read and ignored
    platform::PaceFrame(kPassesPerFrame);
  }
}

void GameOver() {
  platform::CloseEndsTheProgram();  // the score can still be entered; a close now ends it all
  platform::SetButtonPlace(platform::ButtonPlace::ScoreBox);
  music::SetMusicEvents(music::MusicEvents::Off);  // the queued notes keep playing
  // Beep first lets the queue play out, so the current song line is heard to its end.
  if (music::QueuedNotes() != 0) platform::Beep();
  GameOverBox();
  pages::ShowHighscores();
  GameOverFlag = true;
}

}  // namespace game
