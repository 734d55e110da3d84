// The landing of a piece: the grids, the acid meter, the bomb, full rows, scoring and levels.
#include "app/settings.h"
#include "extras/acid_meter.h"
#include "game/bombs.h"
#include "game/cell_renderer.h"
#include "game/game_loop.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "game/timed_wait.h"
#include "hud/effects.h"
#include "hud/score_panel.h"
#include "platform/input.h"

namespace game {

namespace {

constexpr float kBlackout_s = 0.1f;  // the full rows stay black this long before they flash
constexpr float kFlash_s = 0.5f;
constexpr int16_t kFlashColour = 15;  // light grey with a white centre on every draw

// Finds the full rows from the top down, blacking each out at once; returns how many.
int ScanFullRows() {
  int count = 0;
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    bool full = true;
    for (int x = kFirstColumn; x <= kLastColumn && full; ++x) full = Playfield(x, y) != 0;
    if (!full) continue;
    for (int c = kFirstColumn; c <= kLastColumn; ++c) DrawCell(c, y, cell::kEmpty);
    // A piece spans four rows at most, and every full row goes at the landing that made it.
    if (count == 4) break;
    ++count;
    FullRows[count] = static_cast<int16_t>(y);
  }
  return count;
}

// Removes a full row: everything above it moves one row down; row 1 keeps its contents (it is
// copied into row 2, not cleared).
void ShiftDownInto(int full_row) {
  for (int y = full_row; y >= 2; --y) {
    for (int x = kFirstColumn; x <= kLastColumn; ++x) {
      Playfield(x, y) = Playfield(x, y - 1);
      ColourField(x, y) = ColourField(x, y - 1);
    }
  }
}

void ClearFullRows(int count) {
  WaitSeconds(kBlackout_s);
  for (int k = 1; k <= count; ++k)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) DrawCell(c, FullRows[k], kFlashColour);
  WaitSeconds(kFlash_s);
  // From the top down, so a lower full row has not moved yet when its turn comes.
  for (int k = 1; k <= count; ++k) ShiftDownInto(FullRows[k]);

  hud::ScoreBoardRecord& score = hud::ScoreBoard;
  score.lines = static_cast<int16_t>(score.lines + count);
  score.points += 15 * count;
  if (platform::Floor((score.lines - count) / 10.0) != platform::Floor(score.lines / 10.0)) {
    ++score.level;
    FallInterval -= LevelStep;
  }
  hud::RedrawWell();
}

}  // namespace

void LandPiece() {
  hud::ScoreBoardRecord& score = hud::ScoreBoard;
  DropBoost = 0.0f;
  if (app::OptionOn(app::kAcidRain)) {
    if (extras::AcidMeter.value <= 100) extras::AcidMeter.value += 4;
    extras::DrawAcidMeter();
    score.points += 1;
    hud::DrawScorePanel();
  }
  int rows_cleared = 0;
  for (int i = 1; i <= 4; ++i) {
    ColourField(ActivePiece.x[i], ActivePiece.y[i]) = PieceColour;
    Playfield(ActivePiece.x[i], ActivePiece.y[i]) = kStone;
  }
  const int16_t radius = RandomBombRadius();
  if (BombActive != 0) ExplodeBomb(radius);
  for (int k = 1; k <= 4; ++k) FullRows[k] = 0;

  const int count = ScanFullRows();
  if (count > 0) {
    ClearFullRows(count);
    rows_cleared = count;
  }
  if (rows_cleared >= 1) {
    // The bonus of 11.25 per extra row, rounded half to even: three rows give 67 or 68.
    score.points =
        static_cast<int32_t>(platform::RoundEvenLong(score.points + (rows_cleared - 1) * 11.25));
    hud::DrawScorePanel();
  }
}

}  // namespace game
