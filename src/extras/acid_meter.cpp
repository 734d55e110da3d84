// The Acid-O-Meter's state.
#include "extras/acid_meter.h"

namespace extras {

AcidMeterRecord AcidMeter;

}  // namespace extras
