// The Acid-O-Meter's gauge left of the well.
#pragma once

namespace hud {

// Draws the gauge: a red double frame (green once the value reached 100) around the inside
// x 195..222, y 315..415, with the level line of value v at y = 416 - v. Normally only the newest
// five-pixel band is added; with fullRedraw the whole column is painted. A value above 100 draws
// nothing unless fullRedraw is set.
void DrawAcidMeter();

}  // namespace hud
