// The two help pages in rainbow rings on the 320x200 screen, for the menu's READ ME and F1.
//
// The text is printed in colour 1 under black registers; every lit pixel then takes the colour
// of its distance from the screen centre, and registers 1..255 run through a moving rainbow, one
// pass per displayed frame, until a key is pressed.
#include "pages/read_me.h"

#include <cmath>
#include <string>
#include <string_view>

#include "hud/effects.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"

namespace pages {

namespace {

using platform::PrintEnd;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kCentreX = 160;
constexpr int kCentreY = 100;
constexpr int kTextColour = 1;

constexpr double kFourThirdsPi = 4.1887902053333335;
constexpr double kTwoThirdsPi = 2.0943951026666667;

struct PageLine {
  int row;
  int column;
  std::string_view text;
};

constexpr PageLine kExtrasPage[] = {
    {3, 1, "Try to catch the soldier who's jumping"},
    {5, 1, " around before the AH-64D Apache gets "},
    {7, 1, "              him!!!!!!!"},
    {11, 2, "If the ACID-O-METER is full press the"},
    {13, 1, "   SPACE BAR to activate an acidrain"},
    {15, 1, " which will eat away the highest stones."},
    {19, 1, "Sometimes you can control a falling bomb"},
    {21, 1, " with which you can destroy some stones."},
};

// Code page 437 double-line box characters.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA';

// The postal address in the box, five lines of 24 characters.
constexpr std::string_view kAddress[] = {
    "    The VORKAT team     ", "  Falling Block Lane 4  ", "     P.O. Box 2211      ",
    "    98765 Blocktown     ", "        Utopia          ",
};

void PrintLine(std::string_view text) {
  platform::Print(text, PrintEnd::NewLine);
}

void WriteExtrasPage() {
  for (const PageLine& line : kExtrasPage) {
    platform::SetTextCursor(line.row, line.column);
    PrintLine(line.text);
  }
  platform::SetTextCursor(24, 1);
}

// Written line by line on row 24: every line end scrolls rows 1..24 up by one, so the first page
// leaves the screen and the last line comes to rest on row 23.
void WritePostcardPage() {
  const std::string smileys = SmileyRow();
  PrintLine("");
  PrintLine(smileys);
  PrintLine("");
  PrintLine(" If you think that this program is not");
  PrintLine("");
  PrintLine("   so bad, then please please please");
  PrintLine("");
  PrintLine("  write a postcard or a letter to me!!");
  PrintLine("");
  PrintLine("       I would be very happy! :-)");
  PrintLine("");
  PrintLine(smileys);
  PrintLine("");
  PrintLine("");
  const std::string indent(7, ' ');
  PrintLine(indent + kTopLeft + std::string(24, kHorizontal) + kTopRight);
  for (std::string_view address : kAddress)
    PrintLine(indent + kVertical + std::string(address) + kVertical);
  PrintLine(indent + kBottomLeft + std::string(24, kHorizontal) + kBottomRight);
}

// Every lit pixel takes the colour of its distance from the centre (0 at the centre itself).
void DistanceColouring() {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (platform::GetPixel(x, y) == 0) continue;
      const double dx = x - kCentreX, dy = y - kCentreY;
      platform::SetPixel(x, y, platform::RoundEven(std::sqrt(dx * dx + dy * dy)));
    }
  }
}

// Runs the rainbow through registers 1..255, a pass per frame, until a key (consumed).
void ColourShow(float& phase) {
  DistanceColouring();
  for (;;) {
    phase += 0.01f;
    for (int c = 1; c <= 255; ++c) {
      const Rgb rgb = RainbowColour(c, phase);
      hud::SetColourRegister(c, rgb.red, rgb.green, rgb.blue);
    }
    platform::PaceFrame(1);
    if (!platform::KeyPoll().empty()) return;
  }
}

}  // namespace

std::string SmileyRow() {
  std::string row;
  for (int i = 0; i < 9; ++i) row += " \x01 \x02";
  return row + " \x01";
}

Rgb RainbowColour(int c, float phase) {
  const float v = static_cast<float>(c) / 35.0f;
  const auto part = [&](double shift) {
    const double s = std::sin(static_cast<double>(phase) + static_cast<double>(v) + shift);
    return platform::RoundEven(std::fabs(63.0 * s * s));
  };
  return {part(kFourThirdsPi), part(kTwoThirdsPi), part(0.0)};
}

void InfoPages() {
  platform::SetScreenName("help");
  platform::SetMode(platform::Mode::Mode320x200);
  platform::SetForeground(kTextColour);
  for (int c = 1; c <= 255; ++c) hud::SetColourRegister(c, 0, 0, 0);
  float phase = 0.0f;

  WriteExtrasPage();
  ColourShow(phase);

  hud::SetColourRegister(kTextColour, 0, 0, 0);
  platform::SetForeground(kTextColour);
  WritePostcardPage();
  ColourShow(phase);

  platform::SetMode(platform::Mode::Mode640x480);
}

}  // namespace pages
