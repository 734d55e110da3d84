// The game screen: lattice, well, next-piece box, logo, keys panel, score panel, acid gauge and
// body-count box.
#pragma once

#include "hud/outline_text.h"

namespace hud {

// Paints the whole game screen, in this order: the lattice, the well, the next-piece box, the
// logo, the keys panel, the score panel, the well frame and cells, the acid label and gauge
// (ACIDRAIN on) and the body-count box (ARMY on). The caller has just switched into 640x480.
void DrawGameScreen();

// The fifteen lines of keys at rows 8..22 from column 55, every two characters in a fresh random
// colour; the music lines go with MUSIC off and the Acidrain line with ACIDRAIN off.
void DrawKeysPanel();

}  // namespace hud
