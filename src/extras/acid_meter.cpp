// The Acid-O-Meter left of the well and the acid rain it lets loose when full.
#include "extras/acid_meter.h"

#include <array>

#include "app/settings.h"
#include "game/cell_renderer.h"
#include "game/playfield.h"
#include "game/timed_wait.h"
#include "hud/effects.h"
#include "platform/display.h"
#include "platform/input.h"

namespace extras {

AcidMeterRecord AcidMeter;

namespace {

constexpr int kFrameEmpty = 4;  // red
constexpr int kFrameFull = 2;   // green
constexpr int kAcid = 1;        // blue
constexpr float kRainRound_s = 0.15f;

void DrawFrames(int colour) {
  platform::DrawBox(194, 314, 223, 416, colour);
  platform::DrawBox(193, 313, 224, 417, colour);
}

}  // namespace

void DrawAcidMeter() {
  const int v = AcidMeter.value;
  const bool full_redraw = AcidMeter.fullRedraw == 1;
  if (v > kAcidFull && !full_redraw) return;
  DrawFrames(kFrameEmpty);
  if (v == 0 || full_redraw) platform::FillBox(195, 315, 222, 415, 0);
  if (v > 0 && v <= kAcidFull) platform::FillBox(195, 416 - v, 222, 420 - v, kAcid);
  if (full_redraw) {
    if (v < kAcidFull) {
      platform::FillBox(195, 415, 222, 416 - v, kAcid);
    } else {
      platform::FillBox(195, 415, 222, 315, kAcid);
    }
  }
  if (v == kAcidFull || (v > kAcidFull && full_redraw)) DrawFrames(kFrameFull);
}

void AcidRain() {
  constexpr int kColumns = 12;
  std::array<int, kColumns + 1> target{};  // index 1..12
  std::array<int, kColumns + 1> drop{};

  // Each column's target: its highest stone in rows 1..22, else row 23, whose stone (if any) is
  // taken out of the grids now; it stays on the screen until its drop arrives.
  for (int c = 1; c <= kColumns; ++c) {
    int r = 1;
    while (r <= 22 && game::Playfield(c, r) != 1) ++r;
    if (r > 22) r = 23;
    target[c] = r;
    if (game::Playfield(c, r) == 1) {
      game::Playfield(c, r) = 0;
      game::ColourField(c, r) = 0;
    }
  }
  // The drops start above the well at rows -3, -2 or -1.
  for (int c = 1; c <= kColumns; ++c) {
    drop[c] = -3 + platform::Floor(static_cast<double>(platform::Random()) * 3.0);
  }
  int arrived = 0;
  while (arrived < kColumns) {
    for (int c = 1; c <= kColumns; ++c) {
      if (drop[c] < target[c]) {
        ++drop[c];
        game::DrawCell(c, drop[c], game::cell::kAcidDrop);
      }
    }
    game::WaitSeconds(kRainRound_s);  // sleeps tick by tick until 0.15 s have passed
    arrived = 0;
    for (int c = 1; c <= kColumns; ++c) {
      game::DrawCell(c, drop[c], game::cell::kEmpty);
      if (drop[c] >= target[c]) ++arrived;
    }
  }
  hud::RedrawWell();
  if (app::OptionOn(app::kAcidRain)) {
    AcidMeter.value = 0;
    DrawAcidMeter();
  }
}

}  // namespace extras
