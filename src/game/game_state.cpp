// The running game's fields for the bench: score, pieces, grids, bomb, acid, timing, army.
#include "game/game_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The shortest text that reads back as the same single-precision value (0.325, not 0.324999988).
// Found by trying more and more significant digits; written without an exponent where the value
// has a plain form of modest length (all the fields here).
std::string Number(float value) {
  char text[64];
  int digits = 1;
  for (; digits < 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  const char* e = std::strchr(text, 'e');
  if (!e) return text;  // inf or nan
  const int exponent = std::atoi(e + 1);
  if (exponent >= -4 && exponent < 15) {
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent),
                  static_cast<double>(value));
  }
  return text;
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
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    std::string row;
    for (int x = kFirstColumn; x <= kLastColumn; ++x) row += Playfield(x, y) == kStone ? '1' : '0';
    out += (y > kTopRow ? "," : "") + platform::JsonString(row);
  }
  return out + "]";
}

std::string ColourFieldRows() {
  std::string out = "[";
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    out += y > kTopRow ? ",[" : "[";
    for (int x = kFirstColumn; x <= kLastColumn; ++x)
      out += (x > kFirstColumn ? "," : "") + std::to_string(ColourField(x, y));
    out += "]";
  }
  return out + "]";
}

}  // namespace

void AppendGameState(std::string& out) {
  const hud::ScoreBoardRecord& score = hud::ScoreBoard;
  platform::JsonMember(out, "points", static_cast<long>(score.points));
  platform::JsonMember(out, "lines", score.lines);
  platform::JsonMember(out, "level", score.level);
  platform::JsonMember(out, "bodyCount", score.bodyCount);
  platform::JsonMember(out, "pieceType", PieceType);
  platform::JsonMember(out, "nextPieceType", NextPieceType);
  platform::JsonMember(out, "pieceColour", PieceColour);
  platform::JsonMember(out, "x", PieceCoordinates(ActivePiece.x));
  platform::JsonMember(out, "y", PieceCoordinates(ActivePiece.y));
  platform::JsonMember(out, "playfield", PlayfieldRows());
  platform::JsonMember(out, "colourField", ColourFieldRows());
  platform::JsonMember(out, "bomb",
                       Object({{"active", std::to_string(BombActive)},
                               {"countdown", std::to_string(BombCountdown)}}));
  platform::JsonMember(out, "acid", Object({{"value", std::to_string(extras::AcidMeter.value)}}));
  platform::JsonMember(out, "fallInterval", Number(FallInterval));
  platform::JsonMember(out, "gameOver", Number(GameOverFlag));
  const extras::SoldierRecord& s = extras::Soldier;
  platform::JsonMember(out, "soldier",
                       Object({{"column", std::to_string(s.column)},
                               {"row", std::to_string(s.row)},
                               {"pose", std::to_string(s.pose)},
                               {"parachute", std::to_string(s.parachute)},
                               {"stuckCount", std::to_string(s.stuckCount)},
                               {"timer", Number(s.timer)}}));
  const extras::HelicopterRecord& h = extras::Helicopter;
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
