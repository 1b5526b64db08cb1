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
    // Inline for the short codes that make up most of a stream. Bits is a BitInput, a
    // BitCursor or a BitRun. Indexed by the bits themselves, not by Peek16()'s value shifted
    // again: each code's look-up waits for the one before, and a shift less is a cycle less
    // per symbol.
    template <class Bits> std::uint32_t Decode(Bits& bits) const {
        return Finish(bits, quick_[bits.Peek(kQuickBits)]);
    }
    // As Decode, for a BitRun that holds 16 bits or more: it tops the bits up without a branch
    // while the look-up goes on. A decoding loop that keeps 16 bits held at each symbol's start
    // makes no refill branch, which text mispredicts often.
    std::uint32_t DecodeToppingUp(BitRun& bits) const {
        return Finish(bits, quick_[bits.PeekThenTopUp(kQuickBits)]);
    }
    // As Decode, for a BitRun known to hold 16 bits or more: no refill, and no test for one.
    std::uint32_t DecodeHeld(BitRun& bits) const {
        return Finish(bits, quick_[bits.PeekHeld(kQuickBits)]);
    }

private:
    // Skips the code the quick table's entry stands for and gives its symbol.
    template <class Bits> std::uint32_t Finish(Bits& bits, std::uint32_t quick) const {
        if (quick != 0) [[likely]] {
            bits.Skip(quick & kLengthMask);
            return quick >> kSymbolShift;
        }
        unsigned length = 0;
        const std::uint32_t symbol = DecodeLong(bits.Peek16(), length);
        bits.Skip(length);
        return symbol;
    }
    // A code longer than kQuickBits: its symbol, and its length in length (0 when invalid).
    // Inline, so that a decoding loop makes no call.
    std::uint32_t DecodeLong(std::uint32_t peeked, unsigned& length) const {
        unsigned n = kQuickBits + 1;
        while (n <= kMaxLength && peeked >= limit_[n])
            ++n;
        if (n > kMaxLength)
            return kInvalid;
        length = n;
        return symbols_[first_[n] + ((peeked - limit_[n - 1]) >> (16 - n))];
    }

    static constexpr unsigned kQuickBits = 10;

    // limit_[n]: the first 16-bit left-justified code that is longer than n bits.
    std::array<std::uint32_t, kMaxLength + 2> limit_{};
    // first_[n]: index in symbols_ of the first code of n bits.
    std::array<std::uint32_t, kMaxLength + 1> first_{};
    std::vector<std::uint16_t> symbols_; // by code order
    // By the next kQuickBits bits: the symbol shifted by kSymbolShift plus its code's length, 0
    // for a longer code. One look-up gives both, and the bits 6 and 7 left clear let a 64-bit
    // shift by the entry itself skip the code: x86 shifts take their count modulo 64.
    static constexpr unsigned kSymbolShift = 8;
    static constexpr std::uint32_t kLengthMask = 0x3f;
    std::array<std::uint32_t, 1u << kQuickBits> quick_{};
};

} // namespace unrar
