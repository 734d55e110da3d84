// The large outline letters of the READY prompt, drawn from the OutlineGlyphs table.
#pragma once

#include <string_view>

namespace hud {

constexpr int kOutlineGlyphPitch = 19;  // pixels from one character's cell to the next

// Draws `text` in OutlineGlyphs letters (A..E name glyphs 1..5) in `colour`; (x, y) is the pixel
// just above and left of the first glyph's 19x19 cell. Only set glyph pixels are drawn; a
// character without a glyph draws nothing but keeps its place.
void DrawOutlineText(std::string_view text, double colour, double x, double y);

}  // namespace hud
