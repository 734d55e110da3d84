// The intro animation of the first pass: the letters of MOLO fly in, are outlined, lit and filled,
// pulse above a dot-matrix "PRESENTS", scroll up and are wiped away.
#pragma once

#include <string_view>

namespace screens {

// Runs the intro in the 640x480 mode on a cleared screen. Esc ends it at almost every step,
// leaving the screen and the palette as they are; in the final pulse any key moves on to the wipe.
void RunIntro();

// Draws `text` in the 5x5 BlockFont as small filled boxes: character i (from 1), cell (k, j) is
// the box from (x0 + (i-1)*6*size + (k-1)*size, y0 + (j-1)*1.5*size) to that point plus
// (size/4, 3*size/8), point and offset each rounded before they are added, in `onColour` where
// the glyph is set and `offColour` elsewhere. Only the letters A..Z (either case) are drawn; every
// other character draws nothing but keeps its place.
void DrawDotText(std::string_view text, double size, double offColour, double onColour, double x0,
                 double y0);

}  // namespace screens
