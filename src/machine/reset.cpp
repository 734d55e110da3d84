// Puts every part of the machine back in its start-up state.
#include "machine/reset.h"

#include "machine/backend.h"
#include "machine/private/reset_parts.h"

namespace platform {

void ResetMachine() {
  SetBackend(nullptr);
  ResetKeysAndPacing();
  ResetKeyRepeat();
  ResetGamepads();
  ResetWindowEvents();
  ResetDisplay();
  ResetErrorPolicy();
  ResetRandom();
}

}  // namespace platform
