/*
 * Bounds-checked reads of little-endian fields from one memory block. Every read either stays
 * within size_ or sets failed_. Once failed_ is set, each read returns 0 or nullptr and pos_ no
 * longer moves.
 */
#include "header_reader.h"

namespace un7z {

std::uint8_t HeaderReader::Byte() {
    if (failed_ || pos_ >= size_) {
        failed_ = true;
        return 0;
    }
    return data_[pos_++];
}

// Each leading one bit of the first byte adds one little-endian low byte, and the bits below the
// first zero bit become the top byte: 0x81 0x23 gives 0x123, and 0xFF reads eight full bytes.
std::uint64_t HeaderReader::Number() {
    const std::uint8_t first = Byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        if ((first & mask) == 0) {
            const std::uint64_t high = first & (mask - 1u);
            return value | (high << (8 * i));
        }
        value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        mask >>= 1;
    }
    return value;
}

std::size_t HeaderReader::Count(std::size_t bitsPerItem) {
    const std::uint64_t count = Number();
    // With 10 bytes left and 8 bits per item, at most 11 is accepted.
    if (failed_ || count > (static_cast<std::uint64_t>(Remaining()) * 8) / bitsPerItem + 1) {
        failed_ = true;
        return 0;
    }
    return static_cast<std::size_t>(count);
}

std::uint32_t HeaderReader::UInt32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return value;
}

std::uint64_t HeaderReader::UInt64() {
    const std::uint64_t low = UInt32();
    return low | (static_cast<std::uint64_t>(UInt32()) << 32);
}

const std::uint8_t* HeaderReader::Bytes(std::size_t count) {
    if (failed_ || count > size_ - pos_) {
        failed_ = true;
        return nullptr;
    }
    const std::uint8_t* start = data_ + pos_;
    pos_ += count;
    return start;
}

void HeaderReader::Skip(std::uint64_t count) {
    if (failed_ || count > size_ - pos_) {
        failed_ = true;
        return;
    }
    pos_ += static_cast<std::size_t>(count);
}

} // namespace un7z
