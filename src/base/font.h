// The code page 437 VGA glyphs built into the program (8x16 and 8x8); bit 7 is the leftmost pixel.
#pragma once

#include <cstdint>

namespace platform {

extern const uint8_t kFont8x16[256][16];
extern const uint8_t kFont8x8[256][8];

}  // namespace platform
