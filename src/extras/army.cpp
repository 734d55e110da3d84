// The army scene's records.
#include "extras/army.h"

namespace extras {

SoldierRecord Soldier;
HelicopterRecord Helicopter;

}  // namespace extras
