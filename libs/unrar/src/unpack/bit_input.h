#pragma once

#include "unpacker.h"

#include <cstdint>
#include <vector>

namespace unrar {

// The packed stream as bits, most significant bit first, as every RAR generation stores them.
// Reads past the end give zero bits and set Overrun(), so a decoder on truncated or damaged
// data always ends: it checks Overrun() once per symbol or block instead of per bit.
class BitInput {
public:
    explicit BitInput(PackedInput& input);

    // The next 16 bits without moving.
    std::uint32_t Peek16() {
        if (byte_ + 4 > end_)
            Refill();
        const std::uint8_t* p = buffer_.data() + byte_;
        const std::uint32_t word = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | p[3];
        return (word << bit_) >> 16;
    }
    // Only over bits already peeked at.
    void Skip(unsigned count) {
        bit_ += count;
        byte_ += bit_ >> 3;
        bit_ &= 7;
    }
    // count is 1 to 16.
    std::uint32_t Read(unsigned count) {
        const std::uint32_t value = Peek16() >> (16 - count);
        Skip(count);
        return value;
    }
    void AlignToByte() {
        if (bit_ != 0)
            Skip(8 - bit_);
    }

    // Bytes consumed since the start (a started byte counts), for formats that give block
    // sizes in bytes.
    std::uint64_t BytePosition() const { return consumedBefore_ + byte_ + (bit_ != 0 ? 1 : 0); }
    // Bits consumed since the start, for formats that end blocks inside a byte.
    std::uint64_t BitPosition() const { return (consumedBefore_ + byte_) * 8 + bit_; }
    // True once bits beyond the end of the packed data were consumed.
    bool Overrun() const { return BytePosition() > dataEnd_; }
    bool ReadFailed() const { return readFailed_; }
    // What a decoder that cannot go on reports: the failed read, else damaged data.
    UnpackResult Failure() const {
        return readFailed_ ? UnpackResult::ReadError : UnpackResult::BadData;
    }

private:
    void Refill();

    PackedInput& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t byte_ = 0;
    unsigned bit_ = 0;
    std::size_t end_ = 0;              // bytes of buffer_ that hold data or end padding
    std::uint64_t consumedBefore_ = 0; // stream offset of buffer_[0]
    std::uint64_t dataEnd_ = UINT64_MAX;
    bool readFailed_ = false;
};

} // namespace unrar
