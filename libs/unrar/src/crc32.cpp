/*
 * Builds the 256-entry CRC-32 table once, on first use, from Crc32 itself.
 */
#include "crc32.h"

#include <array>

namespace unrar {

std::uint32_t Crc32TableEntry(std::uint8_t index) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            const auto byte = static_cast<std::uint8_t>(i);
            // Starting at 0xffffffff and inverting the result cancel Crc32's own inversions,
            // leaving the bare table value.
            entries[i] = ~Crc32(0xffffffffu, &byte, 1);
        }
        return entries;
    }();
    return table[index];
}

} // namespace unrar
