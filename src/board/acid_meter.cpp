// The Acid-O-Meter's record.
#include "board/acid_meter.h"

namespace board {

AcidMeterRecord AcidMeter;

}  // namespace board
