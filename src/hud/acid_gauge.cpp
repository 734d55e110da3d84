// The Acid-O-Meter's gauge left of the well.
#include "hud/acid_gauge.h"

#include "board/acid_meter.h"
#include "machine/display.h"

namespace hud {

namespace {

constexpr int kFrameEmpty = 4;  // red
constexpr int kFrameFull = 2;   // green
constexpr int kAcid = 1;        // blue

void DrawFrames(int colour) {
  platform::DrawBox(194, 314, 223, 416, colour);
  platform::DrawBox(193, 313, 224, 417, colour);
}

}  // namespace

void DrawAcidMeter() {
  const int v = board::AcidMeter.value;
  const bool full_redraw = board::AcidMeter.fullRedraw;
  // Past full, a normal call returns before the red frames are drawn, so the green ones stay.
  if (v > board::kAcidFull && !full_redraw) return;
  DrawFrames(kFrameEmpty);
  if (v == 0 || full_redraw) platform::FillBox(195, 315, 222, 415, 0);
  // A landing adds 4, so successive five-row bands share one row: 4 fills 412 to 416, 8 fills 408
  // to 412.
  if (v > 0 && v <= board::kAcidFull) platform::FillBox(195, 416 - v, 222, 420 - v, kAcid);
  if (full_redraw) {
    if (v < board::kAcidFull) {
      platform::FillBox(195, 415, 222, 416 - v, kAcid);
    } else {
      // The column is pinned to row 315 here, as 416 - v would rise above the gauge for larger
      // values.
      platform::FillBox(195, 415, 222, 315, kAcid);
    }
  }
  if (v == board::kAcidFull || (v > board::kAcidFull && full_redraw)) DrawFrames(kFrameFull);
}

}  // namespace hud
