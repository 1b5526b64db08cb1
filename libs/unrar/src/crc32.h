#pragma once

#include <cstddef>
#include <cstdint>

namespace unrar {

// CRC-32 (IEEE, reflected), the checksum of RAR headers and data. Feed with the previous result
// to continue over several blocks; start from 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

// An entry of the CRC-32 table: one byte's CRC from an all-zero register, without the
// inversions. The old RAR ciphers take their mixing from it.
std::uint32_t Crc32TableEntry(std::uint8_t index);

} // namespace unrar
