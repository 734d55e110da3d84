// The credits on the way out: three credit lines and the logo in a swirl of rotating colours.
//
// The page is drawn in colours that the first palette shows almost alike; the recolouring then
// gives every pixel the swirl index of its place, offset by 50 for text, 80 for the logo's inside
// and 128 for its outline, so that the words stand out of the swirl once the colours turn.
#include "screens/credits.h"

#include <cmath>
#include <string_view>

#include "hud/effects.h"
#include "hud/logo.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"

namespace screens {

namespace {

constexpr double kFourThirdsPi = 4.1887902053333335;
constexpr double kTwoThirdsPi = 2.0943951026666667;

constexpr int kTextColour = 1;
constexpr int kOutlineColour = 251;
constexpr int kFillColour = 252;
constexpr int kLogoX = 20;
constexpr int kLogoBaseY = 80;

constexpr std::string_view kAuthor = "The VORKAT team";

struct CreditLine {
  int row;
  int column;
  std::string_view text;
};

constexpr CreditLine kCreditLines[] = {
    {15, 8, "Programming:"}, {16, 20, kAuthor},    {18, 8, "Testing:"},
    {19, 20, kAuthor},       {21, 8, "Graphics:"}, {22, 20, kAuthor},
};

constexpr char kEsc = '\x1b';

// The index offset that keeps a pixel of colour `c` apart from the swirl behind it.
int Offset(int c) {
  switch (c) {
    case kOutlineColour:
      return 128;
    case kFillColour:
      return 80;
    case kTextColour:
      return 50;
    default:
      return 0;
  }
}

// Recolours (x, y) with the swirl value v; off-screen points (x = 320, y = 200) are not drawn.
void Recolour(int x, int y, int v) {
  const int c = platform::GetPixel(x, y);
  if (c < 0) return;
  // Only the low 8 bits count, so negative values wrap (-3 gives 253). They are masked here so
  // that -1 also wraps to 255 instead of standing for the default (foreground) colour.
  platform::SetPixel(x, y, (v + Offset(c)) & 0xff);
}

// The left half row by row from the top and, mirrored through the centre, the right half row by
// row from the bottom; a row per displayed frame (about 3 s in all). False when Esc was pressed.
bool Recolouring() {
  for (int y = 0; y <= 200; ++y) {
    for (int x = 0; x <= 160; ++x) {
      const int v = CreditsField(x, y);
      if (platform::KeyPoll() == std::string_view(&kEsc, 1)) return false;
      Recolour(x, y, v);
      if (x < 160) Recolour(320 - x, 200 - y, v);
    }
    platform::PaceFrame(1);
  }
  return true;
}

// Turns all 256 registers a step per frame until any key (consumed).
void ColourRotation() {
  float p = 1.0f;
  for (;;) {
    p += 0.01f;
    CreditsPalette(p);
    platform::PaceFrame(1);
    if (!platform::KeyPoll().empty()) return;
  }
}

}  // namespace

void CreditsPalette(float p) {
  for (int c = 0; c <= 255; ++c) {
    const double base = static_cast<double>(static_cast<float>(c) / 81.0f) + p;
    const auto part = [base](double shift) { return std::fabs(std::sin(base + shift) * 63.0); };
    hud::SetColourRegister(c, part(kFourThirdsPi), part(kTwoThirdsPi), part(0.0));
  }
}

int CreditsField(int x, int y) {
  const double dx = x - 160, dy = y - 100;
  const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  const float a = static_cast<float>(dx == 0 ? std::atan(dy / 0.1) : std::atan(dy / dx));
  const double ring = std::sin(static_cast<double>(d) / 14.0);
  const float f = static_cast<float>(ring * ring * 70.0 + 5.0 * static_cast<double>(a) * 81.5);
  return platform::RoundEven(f) % 256;
}

void DrawCreditsPage() {
  platform::SetForeground(kTextColour);
  for (const CreditLine& line : kCreditLines) {
    platform::SetTextCursor(line.row, line.column);
    platform::Print(line.text, platform::PrintEnd::NewLine);
  }
  platform::DrawTurtle("C251");
  platform::SetForeground(kOutlineColour);
  hud::DrawLogo(kLogoX, kLogoBaseY, kOutlineColour, kFillColour);
}

void ShowCredits() {
  platform::SetScreenName("credits");
  platform::SetMode(platform::Mode::Mode320x200);
  CreditsPalette(1.0f);
  DrawCreditsPage();
  if (Recolouring()) ColourRotation();
  platform::SetMode(platform::Mode::Mode640x480);
}

}  // namespace screens
