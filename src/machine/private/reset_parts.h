// The start-up state of each part of the machine, put back by ResetMachine.
#pragma once

namespace platform {

void ResetKeysAndPacing();  // input.cpp
void ResetKeyRepeat();      // key_repeat.cpp
void ResetGamepads();       // gamepad.cpp
void ResetWindowEvents();   // window_events.cpp
void ResetDisplay();        // display.cpp
void ResetErrorPolicy();    // error_policy.cpp
void ResetRandom();         // numbers.cpp

}  // namespace platform
