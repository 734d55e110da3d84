// The Acid-O-Meter left of the well and the acid rain it lets loose when full.
#pragma once

#include <cstdint>

namespace extras {

constexpr int16_t kAcidFull = 100;  // the meter counts as full from here (it stops at 104)

struct AcidMeterRecord {
  int16_t value = 0;       // 0, 4, ..., 104
  int16_t fullRedraw = 0;  // 1 only while the game screen is rebuilt
};

extern AcidMeterRecord AcidMeter;

// Draws the gauge: a red double frame (green once the value reached 100) around the inside
// x 195..222, y 315..415, with the level line of value v at y = 416 - v. Normally only the newest
// five-pixel band is added; with fullRedraw the whole column is painted. A value above 100 draws
// nothing unless fullRedraw is set.
void DrawAcidMeter();

// One acid drop falls down each column and eats the column's highest stone (a stone in row 23
// when the rows above are free), in rounds of 0.15 s; then the well is redrawn and, with ACIDRAIN
// on, the meter is emptied.
void AcidRain();

}  // namespace extras
