#include "crc32.h"

#include <algorithm>
#include <array>
#include <climits>
#include <zlib.h>

namespace unrar {

// zlib's CRC-32 is the same checksum, computed several bytes at a time.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        const auto step = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        value = crc32(value, bytes, step);
        bytes += step;
        size -= step;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t Crc32TableEntry(std::uint8_t index) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            const auto byte = static_cast<std::uint8_t>(i);
            entries[i] = ~Crc32(0xffffffffu, &byte, 1);
        }
        return entries;
    }();
    return table[index];
}

} // namespace unrar
