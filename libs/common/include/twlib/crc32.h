#pragma once

#include <cstddef>
#include <cstdint>

namespace twlib {

// CRC-32 (IEEE, reflected) with zlib's conventions: start from 0, feed the previous result to go
// on. Computed with the processor's carry-less multiply where it has one: every byte an archive
// holds runs through it.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

} // namespace twlib
