#pragma once

#include "unpacker.h"

#include <bit>
#include <cstdint>
#include <cstring>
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
        if (held_ < 16)
            Fill();
        return static_cast<std::uint32_t>(bits_ >> 48);
    }
    // Only over bits already peeked at.
    void Skip(unsigned count) {
        bits_ <<= count;
        held_ -= count;
    }
    // count is 1 to 16.
    std::uint32_t Read(unsigned count) {
        const std::uint32_t value = Peek16() >> (16 - count);
        Skip(count);
        return value;
    }
    void AlignToByte() { Skip(held_ & 7); }

    // Bytes consumed since the start (a started byte counts), for formats that give block
    // sizes in bytes.
    std::uint64_t BytePosition() const { return (BitPosition() + 7) >> 3; }
    // Bits consumed since the start, for formats that end blocks inside a byte.
    std::uint64_t BitPosition() const { return (consumedBefore_ + byte_) * 8 - held_; }
    // True once bits beyond the end of the packed data were consumed.
    bool Overrun() const { return dataEnd_ != UINT64_MAX && BytePosition() > dataEnd_; }
    bool ReadFailed() const { return readFailed_; }
    // What a decoder that cannot go on reports: the failed read, else damaged data.
    UnpackResult Failure() const {
        return readFailed_ ? UnpackResult::ReadError : UnpackResult::BadData;
    }

private:
    // Tops bits_ up to 56 bits or more with one load of 8 bytes, which the buffer always has
    // from byte_ on; Refill() moves on to the next block when fewer are left. The load puts
    // more bits below the held ones than it counts: the next load ORs in the same bits again.
    void Fill() {
        if (byte_ + 8 > end_)
            Refill();
        std::uint64_t word;
        std::memcpy(&word, buffer_.data() + byte_, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        bits_ |= word >> held_;
        byte_ += (63 - held_) >> 3;
        held_ |= 56;
    }
    void Refill();

    PackedInput& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t byte_ = 0;             // the next byte not yet in bits_
    std::uint64_t bits_ = 0;           // the next bits, left-aligned
    unsigned held_ = 0;                // how many of bits_ are real
    std::size_t end_ = 0;              // bytes of buffer_ that hold data or end padding
    std::uint64_t consumedBefore_ = 0; // stream offset of buffer_[0]
    std::uint64_t dataEnd_ = UINT64_MAX;
    bool readFailed_ = false;
};

} // namespace unrar
