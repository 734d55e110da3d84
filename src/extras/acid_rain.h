// The acid rain the full Acid-O-Meter lets loose.
#pragma once

namespace extras {

// One acid drop falls down each column and eats the column's highest stone (a stone in row 23
// when the rows above are free), in rounds of 0.15 s; then the well is redrawn and, with ACIDRAIN
// on, the meter is emptied.
void AcidRain();

}  // namespace extras
