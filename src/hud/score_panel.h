// How the score is shown: the points panel, the block font and the body count.
#pragma once

#include <string_view>

namespace hud {

// Writes "Points..", "Lines..." and "LEVEL..." with their values at rows 10, 12 and 14 from
// column 10. Points are shown in full; a shorter points text is followed by blanks up to the
// length shown before, so no digit of an older score stays on the screen.
void DrawScorePanel();
// The screen under the panel has been repainted (the game screen is being built): the next
// DrawScorePanel writes just its own text.
void ForgetShownPoints();

// The body count in green block digits at (360, 448), after a blank: the first digit at x 372.
void DrawBodyCount();

// Draws `text` in the 5x5 BlockFont: character n's cell (k, j) is a filled box at
// (x + (n-1)*6*size + (k-1)*size, y + (j-1)*size*3/2) of size (size*2/3, size), in `foreground`
// where the glyph is set and `background` elsewhere. Letters count in upper case; characters
// without a code (blanks, most punctuation) draw nothing but keep their place.
void DrawBlockText(std::string_view text, double size, double background, double foreground,
                   double x, double y);

}  // namespace hud
