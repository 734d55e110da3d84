// The running game's fields for the bench: score, pieces, grids, bomb, acid, timing, army.
#include "game/game_state.h"

#include "extras/acid_meter.h"
#include "extras/army.h"
#include "game/bombs.h"
#include "game/game_loop.h"
#include "game/pieces.h"
#include "game/playfield.h"
#include "hud/score_panel.h"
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
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    std::string row;
    for (int x = kFirstColumn; x <= kLastColumn; ++x) row += Playfield(x, y) == kStone ? '1' : '0';
    rows.push_back(std::move(row));
  }
  return rows;
}

Json ColourFieldRows() {
  Json rows = Json::array();
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    Json row = Json::array();
    for (int x = kFirstColumn; x <= kLastColumn; ++x) row.push_back(ColourField(x, y));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

void AppendGameState(Json& state) {
  const hud::ScoreBoardRecord& score = hud::ScoreBoard;
  state["points"] = score.points;
  state["lines"] = score.lines;
  state["level"] = score.level;
  state["bodyCount"] = score.bodyCount;
  state["pieceType"] = PieceType;
  state["nextPieceType"] = NextPieceType;
  state["pieceColour"] = PieceColour;
  state["x"] = PieceCoordinates(ActivePiece.x);
  state["y"] = PieceCoordinates(ActivePiece.y);
  state["playfield"] = PlayfieldRows();
  state["colourField"] = ColourFieldRows();
  state["bomb"] = {{"active", BombActive}, {"countdown", BombCountdown}};
  state["acid"] = {{"value", extras::AcidMeter.value}};
  state["fallInterval"] = FloatNumber(FallInterval);
  state["gameOver"] = FloatNumber(GameOverFlag);
  const extras::SoldierRecord& s = extras::Soldier;
  state["soldier"] = {{"column", s.column},
                      {"row", s.row},
                      {"pose", s.pose},
                      {"parachute", s.parachute},
                      {"stuckCount", s.stuckCount},
                      {"timer", FloatNumber(s.timer)}};
  const extras::HelicopterRecord& h = extras::Helicopter;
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
