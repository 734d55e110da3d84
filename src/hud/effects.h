// The start, pause and well effects: the READY spark, the grey pause palette, colour registers and
// the well redraw.
#pragma once

#include <array>
#include <cstdint>

namespace hud {

// Grey level (0..63, the same for red, green and blue) of colour index 1..15 during the pause;
// index 0 stays black. Element 0 is unused.
constexpr std::array<int, 16> kPauseGrey = {0,  4,  24, 28, 12, 17, 24, 41,
                                            20, 25, 45, 49, 33, 37, 57, 62};

// Sets colour register `index` to the 6-bit intensities red, green, blue (each rounded to an
// integer; 0..63). Attribute n is always shown through register n, so every pixel of that index
// changes at once. Out-of-range values are rejected and change nothing.
void SetColourRegister(double index, double red, double green, double blue);
// SetColourRegister(index, level, level, level).
void SetGreyLevel(double index, double level);
// Shows the whole screen in grey by reprogramming registers 1..15; the pixels keep their colours.
void GreyPalette();

// Moves (x, y) one pixel in `direction`: 1 right, 2 left, 3 down, 4 up, 5 down-left, 6 up-right,
// 7 up-left, 8 down-right; any other direction does not move.
void StepInDirection(int16_t& direction, int16_t& x, int16_t& y);

// The READY spark: from (x, y) a red spark runs over the light green (colour 10) pixels, eating
// each one it leaves, until no green pixel is next to it or a key is pressed (the key is
// swallowed); then the area (265, 200)-(385, 250) is cleared to black. Four steps per displayed
// frame.
void ReadyWorm(int16_t& x, int16_t& y);

// The four-pixel frame of the well in fresh random colours, every well cell repainted from
// ColourField (the normalised codes written back), and, with ACIDRAIN on, the acid gauge.
void RedrawWell();

}  // namespace hud
