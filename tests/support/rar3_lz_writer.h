#pragma once

#include "crc32.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::test {

// Bits most significant first, as RAR streams hold them.
class BitWriter {
public:
    void Put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                used_ = 0;
            }
        }
    }
    void Align() {
        if (used_ != 0)
            Put(0, 8 - used_);
    }
    std::vector<std::uint8_t> Bytes() {
        Align();
        return bytes_;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    unsigned used_ = 0;
};

// The format's variable-length numbers inside a filter's header.
inline void PutRar3Number(BitWriter& out, std::uint32_t value) {
    if (value < 16) {
        out.Put(0, 2);
        out.Put(value, 4);
    } else if (value < 256) {
        out.Put(1, 2);
        out.Put(value, 8);
    } else if (value < 0x10000) {
        out.Put(2, 2);
        out.Put(value, 16);
    } else {
        out.Put(3, 2);
        out.Put(value >> 16, 16);
        out.Put(value & 0xFFFF, 16);
    }
}

inline constexpr std::uint8_t kRar3LengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                     12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                     64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::uint8_t kRar3LengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// A filter as RAR 2.9 streams carry it, after their filter code (LZ) or escape (PPMd): flags,
// the size in two bytes, then a header naming program 0 anew with its block, R0 and its code.
inline std::vector<std::uint8_t> Rar3FilterRecord(std::uint32_t start, std::uint32_t length,
                                                  const std::vector<std::uint8_t>& code,
                                                  std::uint32_t r0) {
    BitWriter header;
    PutRar3Number(header, 0);
    PutRar3Number(header, start);
    PutRar3Number(header, length);
    header.Put(1, 7); // R0 follows
    PutRar3Number(header, r0);
    PutRar3Number(header, static_cast<std::uint32_t>(code.size()));
    for (std::uint8_t byte : code)
        header.Put(byte, 8);
    const std::vector<std::uint8_t> body = header.Bytes();
    std::vector<std::uint8_t> record(3 + body.size());
    record[0] = 0x80 | 0x20 | 0x10 | 7; // index, length and registers follow; size in 2 bytes
    record[1] = static_cast<std::uint8_t>(body.size() >> 8);
    record[2] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), record.begin() + 3);
    return record;
}

// RAR 2.9 LZ streams written by hand, for tests and benchmarks. Each table is a complete code
// of two lengths, the shorter ones first, so a symbol's code follows from its number alone.
class LzWriter {
public:
    // Without tables, the stream goes on with those an earlier entry of a solid archive read.
    explicit LzWriter(bool withTables = true) {
        if (withTables)
            Tables();
    }

    void Tables() {
        bits_.Align();
        bits_.Put(0, 1); // LZ, not PPMd
        bits_.Put(0, 1); // lengths from scratch
        for (unsigned i = 0; i < 20; ++i)
            bits_.Put(kLevel.LengthOf(i), 4);
        for (unsigned i = 0; i < 404; ++i) {
            const unsigned length = i < 299   ? kMain.LengthOf(i)
                                    : i < 359 ? kDistance.LengthOf(i - 299)
                                    : i < 376 ? kLowDistance.LengthOf(i - 359)
                                              : kRepeatLength.LengthOf(i - 376);
            kLevel.Put(bits_, length);
        }
    }
    void Literals(const std::string& text) {
        for (unsigned char c : text)
            kMain.Put(bits_, c);
    }
    void Match(std::uint32_t length, std::uint32_t distance) {
        length -= 3 + (distance >= 0x2000) + (distance >= 0x40000);
        const unsigned slot = LengthSlot(length);
        kMain.Put(bits_, 271 + slot);
        bits_.Put(length - kRar3LengthBase[slot], kRar3LengthBits[slot]);
        std::uint32_t d = distance - 1;
        unsigned distanceSlot = 0;
        std::uint32_t base = 0;
        for (unsigned s = 0; s < 60; ++s) {
            const std::uint32_t next = base + (1u << DistanceBits(s));
            if (d < next) {
                distanceSlot = s;
                break;
            }
            base = next;
        }
        kDistance.Put(bits_, distanceSlot);
        const unsigned extra = DistanceBits(distanceSlot);
        d -= base;
        if (distanceSlot > 9) {
            bits_.Put(d >> 4, extra - 4);
            kLowDistance.Put(bits_, d & 15); // the low bits have a code of their own
        } else {
            bits_.Put(d, extra);
        }
    }
    void RepeatMatch(unsigned index, std::uint32_t length) {
        kMain.Put(bits_, 259 + index);
        const unsigned slot = LengthSlot(length - 2);
        kRepeatLength.Put(bits_, slot);
        bits_.Put(length - 2 - kRar3LengthBase[slot], kRar3LengthBits[slot]);
    }
    void LastMatch() { kMain.Put(bits_, 258); }
    void NewTables() {
        kMain.Put(bits_, 256);
        bits_.Put(1, 1);
        Tables();
    }
    void EndOfEntry(bool newTables) {
        kMain.Put(bits_, 256);
        bits_.Put(0, 1);
        bits_.Put(newTables ? 1 : 0, 1);
    }
    // A filter over `length` bytes from `start` ahead, its program given by code.
    void Filter(std::uint32_t start, std::uint32_t length, const std::vector<std::uint8_t>& code,
                std::uint32_t r0 = 0) {
        kMain.Put(bits_, 257);
        for (std::uint8_t byte : Rar3FilterRecord(start, length, code, r0))
            bits_.Put(byte, 8);
    }
    std::vector<std::uint8_t> Bytes() { return bits_.Bytes(); }

private:
    // shortCount symbols of shortLength bits, the rest one bit longer, filling the code space.
    struct TwoLengthCode {
        unsigned shortLength;
        unsigned shortCount;
        unsigned LengthOf(unsigned symbol) const {
            return symbol < shortCount ? shortLength : shortLength + 1;
        }
        void Put(BitWriter& bits, unsigned symbol) const {
            if (symbol < shortCount)
                bits.Put(symbol, shortLength);
            else
                bits.Put((shortCount << 1) + symbol - shortCount, shortLength + 1);
        }
    };
    static constexpr TwoLengthCode kLevel{4, 12};       // 20 symbols
    static constexpr TwoLengthCode kMain{8, 213};       // 299
    static constexpr TwoLengthCode kDistance{5, 4};     // 60
    static constexpr TwoLengthCode kLowDistance{4, 15}; // 17
    static constexpr TwoLengthCode kRepeatLength{4, 4}; // 28

    static unsigned DistanceBits(unsigned slot) {
        return slot < 4 ? 0 : slot < 36 ? (slot - 2) / 2 : slot < 48 ? 16 : 18;
    }
    static unsigned LengthSlot(std::uint32_t length) {
        unsigned slot = 0;
        while (slot + 1 < 28 && kRar3LengthBase[slot + 1] <= length)
            ++slot;
        return slot;
    }
    BitWriter bits_;
};

// Program code of the given length whose CRC32 is the given one: the decoder knows the
// standard programs by nothing else.
inline std::vector<std::uint8_t> Rar3ProgramWithChecksum(std::size_t length, std::uint32_t crc) {
    std::array<std::uint32_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = unrar::Crc32TableEntry(static_cast<std::uint8_t>(i));
    std::vector<std::uint8_t> code(length, 0x5A);
    std::uint32_t state = ~unrar::Crc32(0, code.data(), length - 4);
    // Run four zero bytes backwards from the wanted state; the difference is the tail.
    std::uint32_t wanted = ~crc;
    for (int step = 0; step < 4; ++step) {
        std::uint32_t index = 0;
        while ((table[index] >> 24) != (wanted >> 24))
            ++index;
        wanted = ((wanted ^ table[index]) << 8) | index;
    }
    const std::uint32_t tail = wanted ^ state;
    for (int i = 0; i < 4; ++i)
        code[length - 4 + i] = static_cast<std::uint8_t>(tail >> (8 * i));
    return code;
}

} // namespace tw::test
