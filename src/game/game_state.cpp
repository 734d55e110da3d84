// The running game's fields for the bench: score, pieces, grids, bomb, acid, timing, army.
#include "game/game_state.h"

#include <charconv>

#include "board/acid_meter.h"
#include "board/army.h"
#include "board/bombs.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "game/game_loop.h"
#include "hud/score_panel.h"
#include "platform/bench_state.h"

namespace game {

namespace {

// The shortest text that reads back as the same single-precision value (0.325, not 0.324999988).
std::string Number(float value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string Object(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string out = "{";
  for (const auto& [name, value] : members) platform::JsonMember(out, name, value);
  return out + "}";
}

std::string PieceCoordinates(const int16_t (&cells)[5]) {
  std::string out = "[";
  for (int i = 1; i <= 4; ++i) out += (i > 1 ? "," : "") + std::to_string(cells[i]);
  return out + "]";
}

std::string PlayfieldRows() {
  std::string out = "[";
  for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
    std::string row;
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
      row += board::Playfield(x, y) == board::kStone ? '1' : '0';
    out += (y > board::kTopRow ? "," : "") + platform::JsonString(row);
  }
  return out + "]";
}

std::string ColourFieldRows() {
  std::string out = "[";
  for (int y = board::kTopRow; y <= board::kBottomRow; ++y) {
    out += y > board::kTopRow ? ",[" : "[";
    for (int x = board::kFirstColumn; x <= board::kLastColumn; ++x)
      out += (x > board::kFirstColumn ? "," : "") + std::to_string(board::ColourField(x, y));
    out += "]";
  }
  return out + "]";
}

}  // namespace

void AppendGameState(std::string& out) {
  const board::ScoreBoardRecord& score = board::ScoreBoard;
  platform::JsonMember(out, "points", static_cast<long>(score.points));
  platform::JsonMember(out, "lines", score.lines);
  platform::JsonMember(out, "level", score.level);
  platform::JsonMember(out, "bodyCount", score.bodyCount);
  platform::JsonMember(out, "pieceType", board::PieceType);
  platform::JsonMember(out, "nextPieceType", board::NextPieceType);
  platform::JsonMember(out, "pieceColour", PieceColour);
  platform::JsonMember(out, "x", PieceCoordinates(board::ActivePiece.x));
  platform::JsonMember(out, "y", PieceCoordinates(board::ActivePiece.y));
  platform::JsonMember(out, "playfield", PlayfieldRows());
  platform::JsonMember(out, "colourField", ColourFieldRows());
  platform::JsonMember(out, "bomb",
                       Object({{"active", std::to_string(board::BombActive)},
                               {"countdown", std::to_string(board::BombCountdown)}}));
  platform::JsonMember(out, "acid", Object({{"value", std::to_string(board::AcidMeter.value)}}));
  platform::JsonMember(out, "fallInterval", Number(FallInterval));
  platform::JsonMember(out, "gameOver", static_cast<long>(GameOverFlag));
  const board::SoldierRecord& s = board::Soldier;
  platform::JsonMember(out, "soldier",
                       Object({{"column", std::to_string(s.column)},
                               {"row", std::to_string(s.row)},
                               {"pose", std::to_string(s.pose)},
                               {"parachute", std::to_string(s.parachute)},
                               {"stuckCount", std::to_string(s.stuckCount)},
                               {"timer", Number(s.timer)}}));
  const board::HelicopterRecord& h = board::Helicopter;
  platform::JsonMember(out, "helicopter",
                       Object({{"present", std::to_string(h.present)},
                               {"column", std::to_string(h.column)},
                               {"row", std::to_string(h.row)},
                               {"wreckCount", std::to_string(h.wreckCount)},
                               {"rotorPhase", std::to_string(h.rotorPhase)},
                               {"timer", Number(h.timer)}}));
}

void AddGameStateOnce() {
  static bool added = false;
  if (added) return;
  added = true;
  platform::AddStateProvider(AppendGameState);
}

}  // namespace game
