// The two help pages in rainbow rings on the 320x200 screen, for the menu's READ ME and F1.
#pragma once

#include <string>

namespace pages {

// Shows the page about the extras and then the postcard page, each until a key is pressed, and
// returns with the 640x480 sixteen-colour screen switched on (cleared; the caller redraws).
void InfoPages();

// The row of faces on the postcard page: nine times blank, white face, blank, black face, then
// blank and white face (38 characters).
std::string SmileyRow();

// Colour register c (1..255) of the colour show at `phase`: red, green and blue, 0..63.
struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb RainbowColour(int c, float phase);

}  // namespace pages
