/*
 * Implements the exact-size cap that every coder's output shares, and a loop that reads until a
 * buffer is full or its stream ends.
 */
#include "in_stream.h"

#include "un7z.h"

#include <algorithm>

namespace un7z {

int SizedOutput::Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    if (want == 0)
        return UN7Z_SUCCESS;
    if (const int result = Produce(buffer, want, got))
        return result;
    // A coder that ends early or gives more than it was asked breaks the size the folder promised,
    // so both count as damaged data.
    if (got == 0 || got > want)
        return UN7Z_BAD_DATA;
    left_ -= got;
    return UN7Z_SUCCESS;
}

int ReadFully(InStream& input, std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        std::size_t piece = 0;
        if (const int result = input.Read(buffer + got, size - got, piece))
            return result;
        if (piece == 0)
            break;
        got += piece;
    }
    return UN7Z_SUCCESS;
}

} // namespace un7z
