// The score of the running game.
#include "board/score_board.h"

namespace board {

ScoreBoardRecord ScoreBoard;

}  // namespace board
