// The falling piece and the type of the next one.
#include "game/pieces.h"

namespace game {

ActivePieceRecord ActivePiece;
int16_t PieceType = 0;
int16_t NextPieceType = 0;

}  // namespace game
