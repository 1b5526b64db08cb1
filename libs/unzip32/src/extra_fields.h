#pragma once

#include "little_endian.h"

#include <cstddef>
#include <cstdint>

namespace unzip32 {

// Calls visit(id, data, length) for each field of a ZIP extra block, up to the first field that
// runs past the block's end.
template <typename Visit>
void ForEachExtraField(const unsigned char* extra, std::size_t size, Visit visit) {
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint16_t id = Le16(extra + at);
        const std::size_t length = Le16(extra + at + 2);
        if (at + 4 + length > size)
            return;
        visit(id, extra + at + 4, length);
        at += 4 + length;
    }
}

} // namespace unzip32
