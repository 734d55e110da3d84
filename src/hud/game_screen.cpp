// The game screen: lattice, well, next-piece box, logo, keys panel, score panel, acid gauge and
// body-count box.
#include "hud/game_screen.h"

#include <array>
#include <string>

#include "board/acid_meter.h"
#include "board/settings.h"
#include "hud/acid_gauge.h"
#include "hud/effects.h"
#include "hud/logo.h"
#include "hud/score_panel.h"
#include "machine/display.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace hud {

namespace {

// Paints the screen back to front: the lattice covers everything, black boxes are cut into it, and
// the panels are drawn on top, so the order of calls in DrawGameScreen matters. Board options
// decide which key lines, gauge and count box appear. The logo's outline and fill colours must
// differ, because the outline bounds the flood fill.
constexpr int kLogoLeft = 190;
constexpr int kLogoBase = 70;
constexpr int kLogoOutline = 1;
constexpr int kLogoFill = 2;

// 45-degree stripes over the whole screen, five pixels wide, light grey on one side and dark grey
// on the other.
void DrawLattice() {
  // A stripe shifts 480 pixels sideways over the 480 rows, so the range starts at -480 to reach
  // the lower left corner.
  for (int p = -480; p <= 640; p += 20) {
    // Offsets -2 to 2 make the five-pixel width. At q = 0 both lines of a pair coincide, and the
    // later call gives the middle its colour.
    for (int q = 0; q <= 2; ++q) {
      platform::DrawLine(p + q, 0, p + q + 480, 480, 8);
      platform::DrawLine(p - q, 0, p - q + 480, 480, 7);
      platform::DrawLine(p - q + 480, 0, p - q, 480, 7);
      platform::DrawLine(p + q + 480, 0, p + q, 480, 8);
    }
  }
}

void DrawBodyCountBox() {
  platform::FillBox(220, 440, 420, 470, 0);
  platform::DrawBox(220, 440, 420, 470, 15);
  // Eleven characters at 6 * 2 pixels each end before x = 367, clear of the first digit at 372.
  DrawBlockText("BODY-COUNT:", 2, 0, 1, 235, 448);
  DrawBodyCount();
}

}  // namespace

void DrawKeysPanel() {
  constexpr int kLines = 15;
  std::array<std::string, kLines + 1> line = {
      "",
      "Left......... Left      ",
      "Right........ Right     ",
      "Rotate....... Up / Enter",
      "Drop......... Down / 0  ",
      "Acidrain..... Space bar ",
      "",
      "Music on/off. m / s",
      "Music #1..... 1    ",
      "Music #2..... 2    ",
      "Music #3..... 3    ",
      "",
      "Info......... F1 ",
      "Pause........ p  ",
      "Boss Key..... F10",
      "End.......... ESC",
  };
  if (board::option[board::kMusic] == board::kOff) {
    for (int i = 7; i <= 10; ++i) {
      line[i] = line[i + 5];
      line[i + 5].clear();
    }
  }
  // Runs after the music step, whose indices assume unshifted lines. With both options off, Info
  // moves from 12 to 7 and then to 6.
  if (board::option[board::kAcidRain] == board::kOff) {
    for (int i = 5; i <= 14; ++i) line[i] = line[i + 1];
    line[15].clear();
  }
  for (int i = 1; i <= kLines; ++i) {
    const std::string& text = line[i];
    for (size_t j = 0; j < text.size(); j += 2) {
      platform::SetForeground(1 + platform::Floor(static_cast<double>(platform::Random()) * 15.0));
      platform::SetTextCursor(i + 7, static_cast<int>(j) + 55);
      platform::Print(std::string_view(text).substr(j, 2), platform::PrintEnd::Stay);
    }
  }
}

void DrawGameScreen() {
  DrawLattice();
  platform::FillBox(237, 94, 404, 415, 0);  // the well
  platform::FillBox(181, 94, 222, 149, 0);  // the next-piece box
  platform::DrawBox(180, 93, 223, 150, 2);
  DrawLogo(kLogoLeft, kLogoBase, kLogoOutline, kLogoFill);
  DrawKeysPanel();
  ForgetShownPoints();  // the lattice has just covered the old panel
  DrawScorePanel();
  RedrawWell();
  if (board::option[board::kAcidRain] == board::kOn) {
    platform::SetForeground(11);
    platform::SetTextCursor(26, 10);
    platform::Print("Acid-O-Meter", platform::PrintEnd::Stay);
    // The flag is raised for this one call only.
    board::AcidMeter.fullRedraw = true;
    hud::DrawAcidMeter();
    board::AcidMeter.fullRedraw = false;
  }
  if (board::option[board::kArmy] == board::kOn) DrawBodyCountBox();
}

}  // namespace hud
