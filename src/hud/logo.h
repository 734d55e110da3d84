// The six outline letters of the VORKAT logo, kept as turtle strings and lines.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "machine/display.h"

namespace hud {

// One piece of a letter's outline: a turtle string (relative moves only, drawn from the pen), or,
// when `turtle` is empty, a straight line from the pen by the offset `line`.
struct LogoStroke {
  std::string_view turtle;
  platform::Pt line{};
};

// A letter 40 pixels tall standing on the base line: its outline starts at the lower left corner
// of its box and is closed; `seed` is a point inside it for the fill. Offsets are from the
// letter's lower left corner, y growing downwards (so the top line is at dy = -40). Every letter's
// inside also holds the points 2 to 5 pixels right of its left edge and 2 above the base line,
// so a fill seeded there stays in the letter.
struct LogoLetter {
  char letter;
  int left;   // lower left corner, from the logo's origin
  int width;  // the outline covers x = left .. left + width - 1
  platform::Pt seed;
  std::span<const LogoStroke> strokes;
};

constexpr int kLogoHeight = 40;  // from the base line up to the top line: 41 pixel rows
constexpr int kLogoWidth = 262;  // from the first letter's left edge to the last one's right edge

// The letters V, O, R, K, A, T from left to right.
std::span<const LogoLetter, 6> LogoLetters();

// Draws the whole logo with the first letter's lower left corner at (x, base_y): every letter's
// outline in `outline`, then its inside flood-filled with `fill` bounded by `outline`. The
// outline and fill of each letter are finished before the next letter begins.
void DrawLogo(int x, int base_y, int outline, int fill);

// The same for one letter, whose lower left corner is at (x, base_y).
void DrawLogoLetter(const LogoLetter& letter, int x, int base_y, int outline, int fill);

}  // namespace hud
