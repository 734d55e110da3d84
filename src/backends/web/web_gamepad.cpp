// The page's pad events as the program's pads (machine/gamepad.h).
#include "backends/web/web_gamepad.h"

#include "machine/gamepad.h"

namespace platform::web {

bool ApplyPadEvent(int code) {
  // For example, 0x01200003 splits into kind 1, pad 1, payload 3.
  const int kind = code >> 24, pad = (code >> 21) & 7, payload = code & 0x1fffff;
  switch (kind) {
    case 1:
    case 2: {
      if (payload >= kPadButtonCount) return false;
      const auto button = static_cast<PadButton>(payload);
      if (kind == 1) return PadButtonDown(pad, button);
      PadButtonUp(pad, button);
      return false;
    }
    case 3: {
      const int x = payload >> 10, y = payload & 1023;
      // Ten bits reach 1023, so 1001 and up are rejected; 750 becomes 0.5 and 500 the centre, 0.
      if (x > 1000 || y > 1000) return false;
      return PadStick(pad, (x - 500) / 500.0, (y - 500) / 500.0);
    }
    case 4:
      PadGone(pad);
      return false;
    default:
      return false;
  }
}

bool TakePadEvents() {
  // ApplyPadEvent stands left of the ||, so later events are still carried out once one has queued
  // a key.
  bool delivered = false;
  while (const int code = vorkat_web_next_pad_event()) delivered = ApplyPadEvent(code) || delivered;
  return delivered;
}

}  // namespace platform::web
