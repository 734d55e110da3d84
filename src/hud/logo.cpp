// The six outline letters of the VORKAT logo, kept as turtle strings and lines.
//
// The letters lean forward: the stems of V, R, K and T climb one pixel to the right for every two
// pixels up; O and A are narrow letters with a bevelled top left corner. Every outline starts at
// its letter's lower left corner and returns there; holes (O, R, A) are reached with pen-up moves
// and drawn as outlines of their own, so the fill stays in the letter's ring.
#include "hud/logo.h"

#include <string>

#include "machine/display.h"

namespace hud {

namespace {

// V: the left side stands upright, the right arm leans; the notch between them ends 12 pixels
// above the base line.
constexpr LogoStroke kV[] = {
    {"U40 R12", {}}, {"", {8, 28}}, {"", {18, -28}}, {"R12", {}}, {"", {-28, 40}}, {"L22", {}},
};

// O: a tall ring, the top left and lower right corners bevelled.
constexpr LogoStroke kO[] = {
    {"U36 E4 R9 D36 G4 L9", {}},
    // The hole, bevelled like the ring: from the lower left corner to (3, -7), then its outline.
    {"BU7 BR3 U24 E2 R5 D24 G2 L5", {}},
};

// R: a leaning stem, the bowl with bevelled corners on the right, a leg down to the base line.
constexpr LogoStroke kR[] = {
    {"", {20, -40}},
    {"R22 F8", {}},
    {"", {-3, 6}},
    {"G6", {}},
    {"", {5, 20}},
    {"L10", {}},
    {"", {-6, -16}},
    {"L12", {}},
    {"", {-8, 16}},
    {"L10", {}},
    // The hole of the bowl: from the lower left corner to (22, -24).
    {"BU24 BR22", {}},
    {"", {5, -10}},
    {"R11 F3", {}},
    {"", {-2, 4}},
    {"G3 L14", {}},
};

// K: a leaning stem, the upper arm to the top right, the leg to the lower right.
constexpr LogoStroke kK[] = {
    {"", {20, -40}}, {"R9", {}},  {"", {-7, 14}},  {"", {11, -14}}, {"R9", {}},     {"", {-12, 18}},
    {"", {12, 22}},  {"L10", {}}, {"", {-9, -16}}, {"L6", {}},      {"", {-8, 16}}, {"L9", {}},
};

// A: a narrow arch bevelled at the top left, the crossbar between the hole and the notch below.
constexpr LogoStroke kA[] = {
    {"U30 E10 R3 D40 L3 U9 L4 D9 L6", {}},
    // The hole above the crossbar: from the lower left corner to (6, -15).
    {"BU15 BR6 U12 E4 D16 L4", {}},
};

// T: the leaning stem carries the bar, whose ends lean with it.
constexpr LogoStroke kT[] = {
    {"", {16, -32}}, {"L10", {}}, {"", {4, -8}},   {"R31", {}},
    {"", {-4, 8}},   {"L12", {}}, {"", {-16, 32}}, {"L9", {}},
};

constexpr std::array<LogoLetter, 6> kLetters = {{
    {'V', 0, 51, {3, -2}, kV},
    {'O', 60, 14, {3, -2}, kO},
    {'R', 85, 51, {3, -2}, kR},
    {'K', 145, 43, {2, -2}, kK},
    {'A', 195, 14, {5, -2}, kA},
    {'T', 220, 42, {3, -2}, kT},
}};

}  // namespace

std::span<const LogoLetter, 6> LogoLetters() {
  return kLetters;
}

void DrawLogoLetter(const LogoLetter& letter, int x, int base_y, int outline, int fill) {
  // Pen colour and a pen-up move to the lower left corner; the strokes go on from there.
  std::string start =
      "C" + std::to_string(outline) + " BM" + std::to_string(x) + "," + std::to_string(base_y);
  platform::DrawTurtle(start);
  for (const LogoStroke& stroke : letter.strokes) {
    if (!stroke.turtle.empty()) {
      platform::DrawTurtle(stroke.turtle);
    } else {
      platform::DrawLine(std::nullopt, stroke.line, outline, platform::To::Offset);
    }
  }
  platform::FloodFill(x + letter.seed.x, base_y + letter.seed.y, fill, outline);
}

void DrawLogo(int x, int base_y, int outline, int fill) {
  for (const LogoLetter& letter : kLetters) {
    DrawLogoLetter(letter, x + letter.left, base_y, outline, fill);
  }
}

}  // namespace hud
