#pragma once

#include "twlib/crc32.h"

#include <cstdint>

namespace unrar {

// CRC-32 (IEEE, reflected), the checksum of RAR headers and data. Feed with the previous result
// to continue over several blocks; start from 0.
using twlib::Crc32;

// An entry of the CRC-32 table: one byte's CRC from an all-zero register, without the
// inversions. The old RAR ciphers take their mixing from it.
std::uint32_t Crc32TableEntry(std::uint8_t index);

} // namespace unrar
