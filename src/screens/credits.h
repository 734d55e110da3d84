// The credits on the way out: three credit lines and the logo in a swirl of rotating colours.
#pragma once

namespace screens {

// Loads all 256 colour registers with the sine gradient of phase p (each component
// |sin(c/81 + p + shift) * 63|, rounded).
void CreditsPalette(float p);

// The colour index of the swirl at (x, y): rings around the centre (160, 100) plus five colour
// cycles per half turn, rounded and taken modulo 256 with the sign of the value (-255..255).
int CreditsField(int x, int y);

// The page before the recolouring, on the cleared 320x200 screen: the six credit lines in colour
// 1 and the six logo letters outlined in 251 and filled with 252.
void DrawCreditsPage();

// Writes the credit lines and the logo on the 320x200 screen, recolours the picture into the
// swirl (a row per frame, Esc leaves at once) and rotates the colours until a key is pressed.
// Returns with the 640x480 screen switched on.
void ShowCredits();

}  // namespace screens
