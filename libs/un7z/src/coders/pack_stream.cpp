/*
 * Reads a packed stream's bytes from the volume set, never past what is left of its range.
 */
#include "pack_stream.h"

#include "un7z.h"
#include "volume_set.h"

#include <algorithm>

namespace un7z {

int PackStream::Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    if (got == 0)
        return UN7Z_SUCCESS;
    // On a failed read nothing counts as read, and the offset and remaining count stay as they
    // were.
    if (!volumes_.ReadAt(offset_, buffer, got)) {
        got = 0;
        return UN7Z_EREAD;
    }
    offset_ += got;
    left_ -= got;
    return UN7Z_SUCCESS;
}

} // namespace un7z
