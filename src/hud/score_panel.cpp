// The score of the running game.
#include "hud/score_panel.h"

namespace hud {

ScoreBoardRecord ScoreBoard;

}  // namespace hud
