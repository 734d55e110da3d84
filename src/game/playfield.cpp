// The two well grids, alive for the whole run.
#include "game/playfield.h"

namespace game {

Grid Playfield;
Grid ColourField;

}  // namespace game
