// The running game's fields for the bench: score, pieces, grids, bomb, acid, timing, army.
#include "game/game_state.h"

#include <cstring>
#include <string>

#include "base/json.h"
#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "game/game_loop.h"
#include "machine/introspection.h"

namespace game {

namespace {

using platform::FloatNumber;
using platform::JsonWriter;

void WritePieceCoordinates(JsonWriter& out, const int16_t (&cells)[5]) {
  out.BeginArray();
  for (int i = 1; i <= 4; ++i) out.Value(cells[i]);
  out.EndArray();
}

constexpr int kRows = board::kBottomRow - board::kTopRow + 1;
constexpr int kColumns = board::kLastColumn - board::kFirstColumn + 1;

// A row of stones as a string of '1' (stone) and '0' (free).
void WritePlayfieldRow(JsonWriter& out, const board::Grid& grid, int y) {
  char row[kColumns];
  for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
    row[x - board::kFirstColumn] = grid(x, y) == board::kStone ? '1' : '0';
  out.Value(std::string_view(row, sizeof row));
}

// A row of cell codes as an array.
void WriteColourFieldRow(JsonWriter& out, const board::Grid& grid, int y) {
  out.BeginArray();
  for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x) out.Value(grid(x, y));
  out.EndArray();
}

// A grid's rows as last written, and the grid they were written from. A bench client asks for
// the state many times while a piece falls; the stones change only when it lands, the cell
// codes in a few rows at each step. So only what differs is written again.
struct KeptRows {
  board::Grid grid;
  std::string rows[kRows];
  std::string json;  // the array of all rows
  bool written = false;
};

bool RowDiffers(const board::Grid& a, const board::Grid& b, int y) {
  for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
    if (a(x, y) != b(x, y)) return true;
  return false;
}

// The grid's rows, top row first.
void WriteRows(JsonWriter& out, const board::Grid& grid, KeptRows& kept,
               void (*write_row)(JsonWriter&, const board::Grid&, int y)) {
  if (!kept.written || std::memcmp(kept.grid.cells, grid.cells, sizeof grid.cells) != 0) {
    kept.json.clear();
    JsonWriter rows(kept.json);
    rows.BeginArray();
    for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
      std::string& text = kept.rows[y - board::kTopRow];
      if (!kept.written || RowDiffers(kept.grid, grid, y)) {
        text.clear();
        JsonWriter row(text);
        write_row(row, grid, y);
      }
      rows.Prewritten(text);
    }
    rows.EndArray();
    kept.grid = grid;
    kept.written = true;
  }
  out.Prewritten(kept.json);
}

}  // namespace

void AppendGameState(JsonWriter& state) {
  const board::ScoreBoardRecord& score = board::ScoreBoard;
  state.Member("points", score.points);
  state.Member("lines", score.lines);
  state.Member("level", score.level);
  state.Member("bodyCount", score.bodyCount);
  state.Member("pieceType", board::PieceType);
  state.Member("nextPieceType", board::NextPieceType);
  state.Member("pieceColour", PieceColour);
  state.Key("x");
  WritePieceCoordinates(state, board::ActivePiece.x);
  state.Key("y");
  WritePieceCoordinates(state, board::ActivePiece.y);
  static KeptRows playfield, colour_field;
  state.Key("playfield");
  WriteRows(state, board::Playfield, playfield, WritePlayfieldRow);
  state.Key("colourField");
  WriteRows(state, board::ColourField, colour_field, WriteColourFieldRow);
  state.Key("bomb");
  state.BeginObject();
  state.Member("active", board::BombActive);
  state.Member("countdown", board::BombCountdown);
  state.EndObject();
  state.Key("acid");
  state.BeginObject();
  state.Member("value", board::AcidMeter.value);
  state.EndObject();
  state.Member("fallInterval", FloatNumber(FallInterval));
  state.Member("gameOver", GameOverFlag ? 1 : 0);
  const board::SoldierRecord& s = board::Soldier;
  state.Key("soldier");
  state.BeginObject();
  state.Member("column", s.column);
  state.Member("row", s.row);
  state.Member("pose", s.pose);
  state.Member("parachute", s.parachute);
  state.Member("stuckCount", s.stuckCount);
  state.Member("timer", FloatNumber(s.timer));
  state.EndObject();
  const board::HelicopterRecord& h = board::Helicopter;
  state.Key("helicopter");
  state.BeginObject();
  state.Member("present", h.present);
  state.Member("column", h.column);
  state.Member("row", h.row);
  state.Member("wreckCount", h.wreckCount);
  state.Member("rotorPhase", h.rotorPhase);
  state.Member("timer", FloatNumber(h.timer));
  state.EndObject();
}

void AddGameStateOnce() {
  static bool added = false;
  if (added) return;
  added = true;
  platform::AddStateProvider(AppendGameState);
}

}  // namespace game
