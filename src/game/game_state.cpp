// The running game's fields for the bench: score, pieces, grids, bomb, acid, timing, army.
#include "game/game_state.h"

#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "game/game_loop.h"
#include "platform/bench_state.h"

namespace game {

namespace {

using platform::FloatNumber;
using platform::Json;

Json PieceCoordinates(const int16_t (&cells)[5]) {
  return Json::array({cells[1], cells[2], cells[3], cells[4]});
}

Json PlayfieldRows() {
  Json rows = Json::array();
  for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
    std::string row;
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
      row += board::Playfield(x, y) == board::kStone ? '1' : '0';
    rows.push_back(std::move(row));
  }
  return rows;
}

Json ColourFieldRows() {
  Json rows = Json::array();
  for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
    Json row = Json::array();
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
      row.push_back(board::ColourField(x, y));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

void AppendGameState(Json& state) {
  const board::ScoreBoardRecord& score = board::ScoreBoard;
  state["points"] = score.points;
  state["lines"] = score.lines;
  state["level"] = score.level;
  state["bodyCount"] = score.bodyCount;
  state["pieceType"] = board::PieceType;
  state["nextPieceType"] = board::NextPieceType;
  state["pieceColour"] = PieceColour;
  state["x"] = PieceCoordinates(board::ActivePiece.x);
  state["y"] = PieceCoordinates(board::ActivePiece.y);
  state["playfield"] = PlayfieldRows();
  state["colourField"] = ColourFieldRows();
  state["bomb"] = {{"active", board::BombActive}, {"countdown", board::BombCountdown}};
  state["acid"] = {{"value", board::AcidMeter.value}};
  state["fallInterval"] = FloatNumber(FallInterval);
  state["gameOver"] = GameOverFlag ? 1 : 0;
  const board::SoldierRecord& s = board::Soldier;
  state["soldier"] = {{"column", s.column},
                      {"row", s.row},
                      {"pose", s.pose},
                      {"parachute", s.parachute},
                      {"stuckCount", s.stuckCount},
                      {"timer", FloatNumber(s.timer)}};
  const board::HelicopterRecord& h = board::Helicopter;
  state["helicopter"] = {
      {"present", h.present},       {"column", h.column},         {"row", h.row},
      {"wreckCount", h.wreckCount}, {"rotorPhase", h.rotorPhase}, {"timer", FloatNumber(h.timer)}};
}

void AddGameStateOnce() {
  static bool added = false;
  if (added) return;
  added = true;
  platform::AddStateProvider(AppendGameState);
}

}  // namespace game
