// The army scene's records.
#include "board/army.h"

namespace board {

SoldierRecord Soldier;
HelicopterRecord Helicopter;

}  // namespace board
