// The landing of a piece: the grids, the acid meter, the bomb, full rows, scoring and levels.
#include "board/acid_meter.h"
#include "board/bombs.h"
#include "board/cell_renderer.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "board/timed_wait.h"
#include "game/game_loop.h"
#include "hud/acid_gauge.h"
#include "hud/effects.h"
#include "hud/score_panel.h"
#include "machine/numbers.h"

namespace game {

namespace {

constexpr float kBlackout_s = 0.1f;  // the full rows stay black this long before they flash
constexpr float kFlash_s = 0.5f;
constexpr int16_t kFlashColour = 15;  // light grey with a white centre on every draw

// Finds the full rows from the top down, blacking each out at once; returns how many.
int ScanFullRows() {
  int count = 0;
  for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
    bool full = true;
    for (int x = board::kFirstColumn; x <= board::kLastColumn && full; ++x)
      full = board::Playfield(x, y) != 0;
    if (!full) continue;
    for (int c = board::kFirstColumn; c <= board::kLastColumn; ++c)
      board::DrawCell(c, y, board::cell::kEmpty);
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
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x) {
      board::Playfield(x, y) = board::Playfield(x, y - 1);
      board::ColourField(x, y) = board::ColourField(x, y - 1);
    }
  }
}

void ClearFullRows(int count) {
  board::WaitSeconds(kBlackout_s);
  for (int k = 1; k <= count; ++k)
    for (int c = board::kFirstColumn; c <= board::kLastColumn; ++c)
      board::DrawCell(c, FullRows[k], kFlashColour);
  board::WaitSeconds(kFlash_s);
  // From the top down, so a lower full row has not moved yet when its turn comes.
  for (int k = 1; k <= count; ++k) ShiftDownInto(FullRows[k]);

  board::ScoreBoardRecord& score = board::ScoreBoard;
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
  board::ScoreBoardRecord& score = board::ScoreBoard;
  DropBoost = 0.0f;
  if (board::OptionOn(board::kAcidRain)) {
    if (board::AcidMeter.value <= 100) board::AcidMeter.value += 4;
    hud::DrawAcidMeter();
    score.points += 1;
    hud::DrawScorePanel();
  }
  int rows_cleared = 0;
  for (int i = 1; i <= 4; ++i) {
    board::ColourField(board::ActivePiece.x[i], board::ActivePiece.y[i]) = PieceColour;
    board::Playfield(board::ActivePiece.x[i], board::ActivePiece.y[i]) = board::kStone;
  }
  const int16_t radius = board::RandomBombRadius();
  if (board::BombActive != 0) board::ExplodeBomb(radius);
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
