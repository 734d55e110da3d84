// The program's random number generator and its state.
#pragma once

#include <cstdint>

namespace platform {

float Random();
void SeedRandom(double x);
uint32_t RandomState();
void SetRandomState(uint32_t state);

}  // namespace platform
