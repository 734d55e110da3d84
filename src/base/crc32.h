// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The CRC-32 of `bytes`; `crc` continues a checksum of the bytes before these.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace platform
