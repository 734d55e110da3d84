// The start, pause and well effects: the READY spark, the grey pause palette, colour registers and
// the well redraw.
#include "hud/effects.h"

#include <cmath>

#include "board/acid_meter.h"
#include "board/cell_renderer.h"
#include "board/playfield.h"
#include "board/settings.h"
#include "hud/acid_gauge.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "machine/window_events.h"

namespace hud {

namespace {

constexpr int kLetterColour = 10;  // the light green of READY: the only pixels the spark enters
constexpr int kSparkColour = 4;
constexpr int kSparkStepsPerFrame = 4;

// The star around the spark's head: eight angles 0, 0.8, ..., 5.6 (all of them up to 2 pi) and
// four radii, each point rounded to a pixel.
constexpr int kStarAngles = 8;
constexpr double kStarAngleStep = 0.8;
constexpr int kStarRadii = 4;

template <typename Visit>
void ForEachStarPoint(int x, int y, Visit visit) {
  for (int i = 0; i < kStarAngles; ++i) {
    const double a = kStarAngleStep * i;
    for (int r = 1; r <= kStarRadii; ++r) {
      visit(platform::RoundEven(x + std::sin(a) * r), platform::RoundEven(y + std::cos(a) * r));
    }
  }
}

// A fresh random colour 1..15.
int RandomColour() {
  return 1 + platform::Floor(static_cast<double>(platform::Random()) * 15.0);
}

}  // namespace

void SetColourRegister(double index, double red, double green, double blue) {
  const int r = platform::RoundEven(red);
  const int g = platform::RoundEven(green);
  const int b = platform::RoundEven(blue);
  for (int component : {r, g, b}) {
    if (component < 0 || component > 63) {
      platform::ReportFailure("SetColourRegister", "intensity outside 0..63");
      return;
    }
  }
  platform::SetPaletteEntry(platform::RoundEven(index), platform::MakePaletteValue(r, g, b));
}

void SetGreyLevel(double index, double level) {
  SetColourRegister(index, level, level, level);
}

void GreyPalette() {
  for (int k = 1; k <= 15; ++k) SetGreyLevel(k, kPauseGrey[static_cast<size_t>(k)]);
}

void StepInDirection(int16_t& direction, int16_t& x, int16_t& y) {
  // Moves of directions 1..8; 0 and anything else stay put.
  constexpr int kDx[9] = {0, 1, -1, 0, 0, -1, 1, -1, 1};
  constexpr int kDy[9] = {0, 0, 0, 1, -1, 1, -1, -1, 1};
  if (direction < 1 || direction > 8) return;
  x = static_cast<int16_t>(x + kDx[direction]);
  y = static_cast<int16_t>(y + kDy[direction]);
}

void ReadyWorm(int16_t& x, int16_t& y) {
  int16_t direction = 0;
  for (;;) {
    // A close request ends the game before it starts: the spark gives way at once.
    if (!platform::KeyPoll().empty() || platform::ClosePending()) break;
    // Keep going the same way while the next pixel is green, else take the first direction
    // that leads onto green; with none the spark is cut off.
    int16_t nx = x, ny = y;
    StepInDirection(direction, nx, ny);
    if (platform::GetPixel(nx, ny) != kLetterColour) {
      bool found = false;
      for (int16_t d = 1; d <= 8 && !found; ++d) {
        nx = x;
        ny = y;
        StepInDirection(d, nx, ny);
        if (platform::GetPixel(nx, ny) == kLetterColour) {
          direction = d;
          found = true;
        }
      }
      if (!found) break;
    }
    x = nx;
    y = ny;
    platform::SetPixel(x, y, kSparkColour);
    ForEachStarPoint(x, y, [](int px, int py) {
      if (platform::GetPixel(px, py) == 0) platform::SetPixel(px, py, kSparkColour);
    });
    // The frame wait comes while the star is shown, so that the spark is what the player sees.
    platform::PaceFrame(kSparkStepsPerFrame);
    platform::SetForeground(0);
    if (!platform::KeyPoll().empty()) break;
    platform::SetPixel(x, y);  // in the foreground colour 0: the green pixel is eaten
    ForEachStarPoint(x, y, [](int px, int py) {
      if (platform::GetPixel(px, py) == kSparkColour) platform::SetPixel(px, py, 0);
    });
  }
  platform::FillBox(265, 200, 385, 250, 0);
}

void RedrawWell() {
  for (int i = 0; i < 4; ++i) {
    platform::DrawBox(236 - i, 93 - i, 405 + i, 416 + i, RandomColour());
  }
  for (int column = 1; column <= 12; ++column) {
    for (int row = 1; row <= 23; ++row) {
      int16_t code = board::ColourField(column, row);
      board::DrawCell(column, row, code);
      board::ColourField(column, row) = code;
    }
  }
  if (board::OptionOn(board::kAcidRain)) hud::DrawAcidMeter();
}

}  // namespace hud
