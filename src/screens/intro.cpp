// The intro animation of the first pass: flying text letters, outlines, flash, fill, pulse, wipe.
#include "screens/intro.h"

#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "data/images.h"
#include "hud/effects.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"

namespace screens {

namespace {

constexpr char kEsc = 27;
constexpr double kPi = std::numbers::pi;
// The loops of the lighting and the flash stop once the angle passes this single-precision pi/2.
constexpr float kQuarterTurn = 1.5707963705062866f;

// ---- The flying text letters ----

constexpr int kLetters = 4;
constexpr int kPatternRows = 6;

// LetterPattern(L, r): the big letters M, O, L, O made of copies of themselves.
constexpr std::array<std::array<std::string_view, kPatternRows>, kLetters> kLetterPattern = {{
    {"M     M", "MM   MM", "M M M M", "M  M  M", "M     M", "M     M"},
    {" OO ", "O  O", "O  O", "O  O", "O  O", " OO "},
    {"L      ", "L      ", "L      ", "L      ", "L      ", "LLLLLLL"},
    {" OO ", "O  O", "O  O", "O  O", "O  O", " OO "},
}};

struct FlyingLetter {
  float row;
  float column;
  float rowStep;
  float columnStep;
};

// Letters 1 and 3 come down from the top corners, 2 and 4 up from the bottom ones; all reach
// text row 12 after 11 steps.
constexpr std::array<FlyingLetter, kLetters> kFlightStart = {{
    {1, 1, 1, 2},
    {23, 1, -1, 3},
    {1, 74, 1, -2.75f},
    {23, 76, -1, -2},
}};

// First the two letters from the top, then the two from the bottom, the left one of each first.
constexpr std::array<int, kLetters> kWriteOrder = {0, 2, 1, 3};

void WriteLetters(const std::array<FlyingLetter, kLetters>& letters) {
  for (int r = 0; r < kPatternRows; ++r) {
    for (int index : kWriteOrder) {
      const FlyingLetter& letter = letters[static_cast<size_t>(index)];
      platform::SetTextCursor(platform::Floor(letter.row) + r, platform::Floor(letter.column));
      platform::Print(kLetterPattern[static_cast<size_t>(index)][static_cast<size_t>(r)],
                      platform::PrintEnd::NewLine);
    }
  }
}

void MoveLetters(std::array<FlyingLetter, kLetters>& letters) {
  for (size_t i = 0; i < letters.size(); ++i) {
    FlyingLetter& letter = letters[i];
    const bool fromTop = i == 0 || i == 2;
    if (fromTop ? letter.row < 12 : letter.row > 12) {
      letter.row += letter.rowStep;
      letter.column += letter.columnStep;
    }
  }
}

// ---- The outline letters ----

// One piece of an outline: a straight line from (x1, y1) to (x2, y2), or, with radius > 0, the arc
// of that radius around (x1, y1) from angle `start` to `end` (counter-clockwise on the screen).
struct OutlinePiece {
  int x1, y1, x2, y2;
  int radius;
  double start, end;
};

constexpr OutlinePiece Line(int x1, int y1, int x2, int y2) {
  return {x1, y1, x2, y2, 0, 0, 0};
}
// Quarter arcs named by the corner of the circle they cover.
constexpr OutlinePiece UpperRight(int cx, int cy, int r) {
  return {cx, cy, 0, 0, r, 0, kPi / 2};
}
constexpr OutlinePiece UpperLeft(int cx, int cy, int r) {
  return {cx, cy, 0, 0, r, kPi / 2, kPi};
}
constexpr OutlinePiece LowerLeft(int cx, int cy, int r) {
  return {cx, cy, 0, 0, r, kPi, 3 * kPi / 2};
}
constexpr OutlinePiece LowerRight(int cx, int cy, int r) {
  return {cx, cy, 0, 0, r, 3 * kPi / 2, 2 * kPi};
}

// Every outline keeps a square top-left corner, so that the fill seed just inside it lies in
// the letter's body; the other outer corners are rounded.
// The M in the box x 171..234, y 172..272: two legs joined by a V.
constexpr std::array<OutlinePiece, 15> kOutlineM = {{
    Line(171, 172, 188, 172),
    Line(188, 172, 203, 202),
    Line(203, 202, 218, 172),
    Line(218, 172, 226, 172),
    UpperRight(226, 180, 8),
    Line(234, 180, 234, 264),
    LowerRight(226, 264, 8),
    Line(226, 272, 218, 272),
    Line(218, 272, 218, 220),
    Line(218, 220, 203, 250),
    Line(203, 250, 188, 220),
    Line(188, 220, 188, 272),
    Line(188, 272, 179, 272),
    LowerLeft(179, 264, 8),
    Line(171, 264, 171, 172),
}};

// The O in the box x 261..298, y 172..272 (the second O is the same shape 160 pixels further
// right): an outer contour and the hole over the blank middle cells, x 272..287, y 192..255.
constexpr std::array<OutlinePiece, 15> kOutlineO = {{
    Line(261, 172, 282, 172),
    UpperRight(282, 188, 16),
    Line(298, 188, 298, 256),
    LowerRight(282, 256, 16),
    Line(282, 272, 277, 272),
    LowerLeft(277, 256, 16),
    Line(261, 256, 261, 172),
    Line(279, 192, 280, 192),
    UpperRight(280, 199, 7),
    Line(287, 199, 287, 248),
    LowerRight(280, 248, 7),
    Line(280, 255, 279, 255),
    LowerLeft(279, 248, 7),
    Line(272, 248, 272, 199),
    UpperLeft(279, 199, 7),
}};

// The L in the box x 331..394, y 172..272: a stem and a foot with a rounded inner corner.
constexpr std::array<OutlinePiece, 11> kOutlineL = {{
    Line(331, 172, 339, 172),
    UpperRight(339, 180, 8),
    Line(347, 180, 347, 244),
    LowerLeft(355, 244, 8),
    Line(355, 252, 386, 252),
    UpperRight(386, 260, 8),
    Line(394, 260, 394, 264),
    LowerRight(386, 264, 8),
    Line(386, 272, 347, 272),
    LowerLeft(347, 256, 16),
    Line(331, 256, 331, 172),
}};

// Draws the pieces shifted right by `dx`, all in the default colour (the foreground).
template <size_t N>
void DrawOutline(const std::array<OutlinePiece, N>& pieces, int dx) {
  for (const OutlinePiece& p : pieces) {
    if (p.radius > 0) {
      platform::DrawArc(p.x1 + dx, p.y1, p.radius, platform::kDefaultColour, p.start, p.end);
    } else {
      platform::DrawLine(p.x1 + dx, p.y1, p.x2 + dx, p.y2, platform::kDefaultColour);
    }
  }
}

void DrawOutlineLetter(int letter) {
  switch (letter) {
    case 1:
      DrawOutline(kOutlineM, 0);
      break;
    case 2:
      DrawOutline(kOutlineO, 0);
      break;
    case 3:
      DrawOutline(kOutlineL, 0);
      break;
    default:
      DrawOutline(kOutlineO, 160);
      break;
  }
}

// ---- Waits and keys ----

bool EscPolled() {
  const std::string key = platform::KeyPoll();
  return key.size() == 1 && key[0] == kEsc;
}

// Polls the keyboard until `duration_s` has passed on the clock, at least once; true when Esc
// came. Other keys are read and dropped. Sleeps tick by tick between the polls.
bool EscWait(float duration_s) {
  const float t0 = platform::Clock();
  for (;;) {
    if (EscPolled()) return true;
    if (t0 + duration_s <= platform::Clock()) return false;
    platform::WaitTick();
  }
}

double Yellow(float phi) {
  return std::abs(std::sin(static_cast<double>(phi)) * 63);
}

// ---- The steps ----

// Steps 3 to 5: the flying letters and the hidden outlines; true when Esc ended the intro.
bool FlyAndOutline() {
  std::array<FlyingLetter, kLetters> letters = kFlightStart;
  do {
    platform::SetForeground(0);
    WriteLetters(letters);
    MoveLetters(letters);
    platform::SetForeground(15);
    WriteLetters(letters);
    if (EscWait(0.08f)) return true;
  } while (letters[3].row != 12);

  hud::SetColourRegister(14, 0, 0, 0);
  platform::SetForeground(14);
  constexpr std::array<int, kLetters> kOutlineOrder = {1, 3, 2, 4};
  for (size_t i = 0; i < kOutlineOrder.size(); ++i) {
    if (i > 0 && EscPolled()) return true;
    DrawOutlineLetter(kOutlineOrder[i]);
  }
  return EscWait(2);
}

// Steps 6 to 12: light the outlines, flash the background, fill the letters green.
bool LightFlashAndFill() {
  for (float phi = 0; phi <= kQuarterTurn; phi += 0.05f) {
    hud::SetColourRegister(14, Yellow(phi), Yellow(phi), 0);
    platform::WaitRetrace();
    if (EscPolled()) return true;
  }
  if (EscWait(1)) return true;
  for (float phi = 0; phi <= kQuarterTurn; phi += 0.1f) {
    if (EscPolled()) return true;
    const double s = Yellow(phi);
    hud::SetColourRegister(0, s, s, s);
    platform::WaitRetrace();
  }
  if (EscWait(0.3f)) return true;
  hud::SetColourRegister(2, 0, 31.5, 0);
  constexpr std::array<platform::Pt, kLetters> kSeeds = {
      {{173, 173}, {333, 173}, {263, 173}, {423, 173}}};
  for (const platform::Pt& seed : kSeeds) platform::FloodFill(seed.x, seed.y, 2, 14);
  hud::SetColourRegister(0, 0, 0, 0);
  return EscWait(1);
}

// Step 13: "PRESENTS" in dots of colour 1, black for now. The same word printed in black text
// first leaves the text cursor at row 24, column 1, where the scrolling of the pulse starts.
void WritePresents() {
  hud::SetColourRegister(1, 0, 0, 0);
  platform::SetForeground(0);
  platform::SetTextCursor(23, 36);
  platform::Print("PRESENTS", platform::PrintEnd::NewLine);
  platform::SetForeground(1);
  DrawDotText("PRESENTS", 4, 0, 1, 220, 360);
}

// Steps 14 and 15: the colours pulse for 15 seconds or until any key (which is consumed); from
// an angle of 8 on, ten empty lines scroll the picture up by five text rows.
void Pulse() {
  float phi = 1.0471999645233154f;
  int lines = 0;
  const float t0 = platform::Clock();
  std::string key;
  do {
    phi += 0.04f;
    hud::SetColourRegister(14, Yellow(phi), Yellow(phi), 0);
    hud::SetColourRegister(2, 0, std::abs(std::cos(static_cast<double>(phi)) * 63), 0);
    platform::WaitRetrace();
    if (phi > 8 && lines < 50) {
      if (lines % 5 == 0) platform::Print("", platform::PrintEnd::NewLine);
      ++lines;
    }
    if (phi >= 12.566370616) {
      const double blue = std::abs(std::sin(static_cast<double>(phi) / 3) * 50) + 13;
      hud::SetColourRegister(1, 0, 0, blue);
    }
    key = platform::KeyPoll();
  } while (!(t0 + 15 <= platform::Clock()) && key.empty());
}

// Step 16: every 20-pixel square of x 170..510, y 50..410 is blackened by diagonals growing from
// its top-left and bottom-right corners, one frame per step; no key is read.
void Wipe() {
  for (int j = 0; j <= 20; ++j) {
    for (int y = 50; y <= 390; y += 20) {
      for (int x = 170; x <= 490; x += 20) {
        platform::DrawLine(x + j, y, x, y + j, 0);
        platform::DrawLine(x + 20 - j, y + 20, x + 20, y + 20 - j, 0);
      }
    }
    platform::WaitRetrace();
  }
}

}  // namespace

void DrawDotText(std::string_view text, double size, double offColour, double onColour, double x0,
                 double y0) {
  const int off = platform::RoundEven(offColour);
  const int on = platform::RoundEven(onColour);
  const int dx = platform::RoundEven(size / 4);
  const int dy = platform::RoundEven(3 * size / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = std::toupper(static_cast<unsigned char>(text[i])) - 64;
    if (c < 1 || c > 26) continue;
    for (int j = 1; j <= data::kBlockFontSize; ++j) {
      for (int k = 1; k <= data::kBlockFontSize; ++k) {
        const int x = platform::RoundEven(x0 + static_cast<double>(i) * 6 * size + (k - 1) * size);
        const int y = platform::RoundEven(y0 + (j - 1) * 1.5 * size);
        platform::FillBox(x, y, x + dx, y + dy, data::BlockFont.IsSet(c, k, j) ? on : off);
      }
    }
  }
}

void RunIntro() {
  platform::SetScreenName("intro");
  if (EscPolled()) return;
  platform::SleepOrKey(1);
  if (FlyAndOutline()) return;
  if (LightFlashAndFill()) return;
  WritePresents();
  Pulse();
  Wipe();
}

}  // namespace screens
