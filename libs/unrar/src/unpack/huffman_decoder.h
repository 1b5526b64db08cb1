#pragma once

#include "bit_input.h"

#include <array>
#include <cstdint>
#include <vector>

namespace unrar {

// A canonical Huffman code given by bit lengths (0 to 15, 0 for an unused symbol), codes
// assigned by length and then by symbol, as RAR 2.0, 2.9 and 5.0 build them. Codes of up to
// kQuickBits decode through one table look-up.
class HuffmanDecoder {
public:
    static constexpr unsigned kMaxLength = 15;
    // Returned for a bit pattern no code stands for (a table that does not fill the code space).
    static constexpr std::uint32_t kInvalid = UINT32_MAX;

    // False when the lengths over-subscribe the code space: no encoder writes that. count is
    // at most 4096.
    bool Build(const std::uint8_t* lengths, std::size_t count);
    // Inline for the short codes that make up most of a stream. Bits is a BitInput or a
    // BitCursor.
    template <class Bits> std::uint32_t Decode(Bits& bits) const {
        const std::uint32_t peeked = bits.Peek16();
        const std::uint32_t quick = quick_[peeked >> (16 - kQuickBits)];
        if (quick != 0) {
            bits.Skip(quick & 0x0f);
            return quick >> 4;
        }
        unsigned length = 0;
        const std::uint32_t symbol = DecodeLong(peeked, length);
        bits.Skip(length);
        return symbol;
    }

private:
    // A code longer than kQuickBits: its symbol, and its length in length (0 when invalid).
    std::uint32_t DecodeLong(std::uint32_t peeked, unsigned& length) const;

    static constexpr unsigned kQuickBits = 10;

    // limit_[n]: the first 16-bit left-justified code that is longer than n bits.
    std::array<std::uint32_t, kMaxLength + 2> limit_{};
    // first_[n]: index in symbols_ of the first code of n bits.
    std::array<std::uint32_t, kMaxLength + 1> first_{};
    std::vector<std::uint16_t> symbols_; // by code order
    // By the next kQuickBits bits: the symbol times 16 plus its code's length, 0 for a longer
    // code. One look-up gives both.
    std::array<std::uint16_t, 1u << kQuickBits> quick_{};
};

} // namespace unrar
