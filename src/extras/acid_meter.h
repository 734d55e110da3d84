// The Acid-O-Meter: 0, 4, ..., 104; full at 100 or more.
#pragma once

#include <cstdint>

namespace extras {

struct AcidMeterRecord {
  int16_t value = 0;
  int16_t fullRedraw = 0;
};

extern AcidMeterRecord AcidMeter;

}  // namespace extras
