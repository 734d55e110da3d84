// The acid rain the full Acid-O-Meter lets loose.
#include "extras/acid_rain.h"

#include <array>

#include "board/acid_meter.h"
#include "board/cell_renderer.h"
#include "board/playfield.h"
#include "board/settings.h"
#include "board/timed_wait.h"
#include "hud/acid_gauge.h"
#include "hud/effects.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace extras {

namespace {

constexpr float kRainRound_s = 0.15f;

}  // namespace

void AcidRain() {
  constexpr int kColumns = 12;
  std::array<int, kColumns + 1> target{};  // index 1..12
  std::array<int, kColumns + 1> drop{};

  // Each column's target: its highest stone in rows 1..22, else row 23, whose stone (if any) is
  // taken out of the grids now; it stays on the screen until its drop arrives.
  for (int c = 1; c <= kColumns; ++c) {
    int r = 1;
    while (r <= 22 && board::Playfield(c, r) != 1) ++r;
    if (r > 22) r = 23;
    target[c] = r;
    if (board::Playfield(c, r) == 1) {
      board::Playfield(c, r) = 0;
      board::ColourField(c, r) = 0;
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
        board::DrawCell(c, drop[c], board::cell::kAcidDrop);
      }
    }
    board::WaitSeconds(kRainRound_s);  // sleeps tick by tick until 0.15 s have passed
    arrived = 0;
    for (int c = 1; c <= kColumns; ++c) {
      board::DrawCell(c, drop[c], board::cell::kEmpty);
      if (drop[c] >= target[c]) ++arrived;
    }
  }
  hud::RedrawWell();
  if (board::OptionOn(board::kAcidRain)) {
    board::AcidMeter.value = 0;
    hud::DrawAcidMeter();
  }
}

}  // namespace extras
