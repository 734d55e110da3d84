// The Acid-O-Meter's record: how full it is, and whether the whole gauge is being repainted.
#pragma once

#include <cstdint>

namespace board {

constexpr int16_t kAcidFull = 100;  // the meter counts as full from here (it stops at 104)

struct AcidMeterRecord {
  int16_t value = 0;        // 0, 4, ..., 104
  bool fullRedraw = false;  // set only while the game screen is rebuilt
};

extern AcidMeterRecord AcidMeter;

}  // namespace board
