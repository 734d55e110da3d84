// The CRC-32 of zip and PNG, by a table of the 256 byte values.
#include "base/crc32.h"

#include <array>

namespace platform {

// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320), computed here rather than taken
// from zlib so that the program's code needs no library the browser build would lack.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace platform
