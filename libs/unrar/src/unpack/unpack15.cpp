#include "unpack15.h"

#include "bit_input.h"
#include "history_window.h"
#include "recent_matches.h"

#include <array>

namespace unrar {
namespace {

// RAR 1.5 codes a number by the range its next 16 bits fall in: limits[i] ends the range of
// codes with startBits + i bits, and base[n] is the first value coded with n bits.
struct NumberCode {
    unsigned startBits;
    std::array<std::uint32_t, 11> limits;
    std::array<std::uint32_t, 13> base;
};

constexpr NumberCode kLengthShort{
    2,
    {0x8000, 0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf200, 0xffff},
    {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
constexpr NumberCode kLengthLong{
    3,
    {0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf240, 0xffff},
    {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
constexpr NumberCode kPlace0{
    4,
    {0x8000, 0xc000, 0xe000, 0xf200, 0xf200, 0xf200, 0xf200, 0xf200, 0xffff},
    {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
constexpr NumberCode kPlace1{5,
                             {0x2000, 0xc000, 0xe000, 0xf000, 0xf200, 0xf200, 0xf7e0, 0xffff},
                             {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
constexpr NumberCode kPlace2{5,
                             {0x1000, 0x2400, 0x8000, 0xc000, 0xfa00, 0xffff, 0xffff, 0xffff},
                             {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
constexpr NumberCode kPlace3{6,
                             {0x0800, 0x2400, 0xee00, 0xfe80, 0xffff, 0xffff, 0xffff},
                             {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
constexpr NumberCode kPlace4{
    8, {0xff00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

// The prefix codes of short matches, left-aligned in a byte, tried in order; the stream itself
// can lengthen one of them by a bit.
struct ShortCodes {
    std::array<std::uint8_t, 15> lengths;
    std::array<std::uint8_t, 15> codes;
    unsigned switchable; // the entry whose length is 3 + the switch bit
};
constexpr ShortCodes kShortCodes1{
    {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4},
    {0x00, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0},
    1};
constexpr ShortCodes kShortCodes2{
    {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4},
    {0x00, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0},
    3};

constexpr std::size_t kWindowSize = 64 * 1024;

// A table of 256 values kept in order of use: the low byte of each entry counts its uses, and a
// used entry moves up to the first place holding its use count.
struct PlaceTable {
    std::array<std::uint16_t, 256> entries{};
    std::array<std::uint8_t, 256> placeOfCount{};

    // Restarts the use counts when one overflows: the places keep their order, grouped in eight
    // bands of 32 with counts 7 down to 0.
    void Rebalance() {
        for (unsigned i = 0; i < 256; ++i)
            entries[i] = static_cast<std::uint16_t>((entries[i] & 0xff00) | (7 - i / 32));
        placeOfCount.fill(0);
        for (unsigned count = 0; count < 7; ++count)
            placeOfCount[count] = static_cast<std::uint8_t>((7 - count) * 32);
    }

    // Returns the entry at place, moving it up; overflowAt is the use count that forces a
    // rebalance (it wraps at 256 where overflowAt is 0).
    std::uint16_t Use(unsigned place, unsigned overflowAt) {
        std::uint16_t entry;
        unsigned newPlace;
        for (;;) {
            entry = entries[place];
            newPlace = placeOfCount[entry & 0xff]++;
            entry = static_cast<std::uint16_t>(entry + 1);
            const unsigned count = entry & 0xff;
            if (overflowAt == 0 ? count != 0 : count <= overflowAt)
                break;
            Rebalance();
        }
        entries[place] = entries[newPlace];
        entries[newPlace] = entry;
        return entry;
    }
};

class Unpack15 final : public Unpacker {
public:
    Unpack15() : window_(kWindowSize) {}

    UnpackResult Unpack(PackedInput& input, UnpackedOutput& output, std::uint64_t unpackedSize,
                        bool solid) override {
        window_.StartEntry(output, unpackedSize, solid);
        if (!solid)
            ResetModel();
        flagBits_ = 0;
        flags_ = 0;
        streamMode_ = false;
        repeatCount_ = 0;

        BitInput bits(input);
        bits_ = &bits;
        if (!window_.Done()) {
            ReadFlags();
            flagBits_ = 8;
        }
        while (!window_.Done()) {
            if (bits.Overrun())
                return bits.Failure();
            if (!window_.FlushIfFull())
                return UnpackResult::Stopped;
            DecodeStep();
        }
        if (bits.ReadFailed())
            return UnpackResult::ReadError;
        if (bits.Overrun())
            return UnpackResult::BadData;
        return window_.Flush() ? UnpackResult::Ok : UnpackResult::Stopped;
    }

private:
    std::uint32_t Peek() { return bits_->Peek16(); }
    void Skip(unsigned count) { bits_->Skip(count); }

    std::uint32_t DecodeNumber(const NumberCode& code) {
        const std::uint32_t value = Peek() & 0xfff0;
        unsigned bitCount = code.startBits;
        unsigned range = 0;
        while (range < code.limits.size() && code.limits[range] <= value) {
            ++range;
            ++bitCount;
        }
        // The last limit is 0xffff, above any masked value, so bitCount stays within base.
        Skip(bitCount);
        const std::uint32_t rangeStart = range ? code.limits[range - 1] : 0;
        return ((value - rangeStart) >> (16 - bitCount)) + code.base[bitCount];
    }

    void ResetModel() {
        for (unsigned i = 0; i < 256; ++i) {
            bytes_.entries[i] = static_cast<std::uint16_t>(i << 8);
            distances_.entries[i] = static_cast<std::uint16_t>(i << 8);
            shortPlaces_[i] = static_cast<std::uint8_t>(i);
            flagTable_.entries[i] = static_cast<std::uint16_t>(((0u - i) & 0xff) << 8);
        }
        bytes_.placeOfCount.fill(0);
        distances_.placeOfCount.fill(0);
        flagTable_.placeOfCount.fill(0);
        distances_.Rebalance();

        avgPlace_ = 0x3500;
        avgDistancePlace_ = 0;
        avgShortLength_ = avgLongLength_ = avgLongExtra_ = 0;
        literalRun_ = 0;
        shortSwitch_ = 0;
        maxDistance3_ = 0x2001;
        literalWeight_ = matchWeight_ = 0x80;
        recent_ = {};
    }

    void ReadFlags() {
        const std::uint32_t place = DecodeNumber(kPlace2);
        // Damaged data can code place 256, which no flag byte has.
        if (place >= 256)
            return;
        flags_ = flagTable_.Use(place, 0) >> 8;
    }

    bool NextFlag() {
        if (--flagBits_ < 0) {
            ReadFlags();
            flagBits_ = 7;
        }
        const bool set = (flags_ & 0x80) != 0;
        flags_ = (flags_ << 1) & 0xff;
        return set;
    }

    void DecodeStep() {
        if (streamMode_) {
            DecodeLiteral();
            return;
        }
        if (NextFlag()) {
            if (matchWeight_ > literalWeight_)
                DecodeLongMatch();
            else
                DecodeLiteral();
        } else if (NextFlag()) {
            if (matchWeight_ > literalWeight_)
                DecodeLiteral();
            else
                DecodeLongMatch();
        } else {
            DecodeShortMatch();
        }
    }

    void CopyMatch(std::uint32_t distance, std::uint32_t length) { window_.Copy(distance, length); }

    void RememberMatch(std::uint32_t distance, std::uint32_t length) {
        recent_.Remember(distance, length);
        CopyMatch(distance, length);
    }

    void DecodeShortMatch() {
        literalRun_ = 0;
        std::uint32_t field = Peek();
        if (repeatCount_ == 2) {
            Skip(1);
            if (field >= 0x8000) {
                CopyMatch(recent_.lastDistance, recent_.lastLength);
                return;
            }
            field <<= 1;
            repeatCount_ = 0;
        }
        field = (field >> 8) & 0xff;

        const ShortCodes& codes = avgShortLength_ < 37 ? kShortCodes1 : kShortCodes2;
        unsigned length = 0;
        unsigned codeBits = 0;
        for (;; ++length) {
            if (length == codes.lengths.size())
                return Skip(8); // no code matches: only damaged data gets here
            codeBits = length == codes.switchable ? shortSwitch_ + 3 : codes.lengths[length];
            if (((field ^ codes.codes[length]) & ~(0xffu >> codeBits) & 0xff) == 0)
                break;
        }
        Skip(codeBits);

        if (length >= 9) {
            if (length == 9) {
                ++repeatCount_;
                CopyMatch(recent_.lastDistance, recent_.lastLength);
                return;
            }
            repeatCount_ = 0;
            if (length == 14) {
                const std::uint32_t matchLength = DecodeNumber(kLengthLong) + 5;
                const std::uint32_t distance = (Peek() >> 1) | 0x8000;
                Skip(15);
                recent_.lastLength = matchLength;
                recent_.lastDistance = distance;
                CopyMatch(distance, matchLength);
                return;
            }
            const std::uint32_t distance = recent_.Distance(length - 9);
            std::uint32_t matchLength = DecodeNumber(kLengthShort) + 2;
            if (matchLength == 0x101 && length == 10) {
                shortSwitch_ ^= 1;
                return;
            }
            if (distance > 256)
                ++matchLength;
            if (distance >= maxDistance3_)
                ++matchLength;
            RememberMatch(distance, matchLength);
            return;
        }

        repeatCount_ = 0;
        avgShortLength_ += length;
        avgShortLength_ -= avgShortLength_ >> 4;

        const unsigned place = DecodeNumber(kPlace2) & 0xff;
        const std::uint32_t distance = shortPlaces_[place];
        if (place > 0) {
            shortPlaces_[place] = shortPlaces_[place - 1];
            shortPlaces_[place - 1] = static_cast<std::uint8_t>(distance);
        }
        RememberMatch(distance + 1, length + 2);
    }

    void DecodeLongMatch() {
        literalRun_ = 0;
        matchWeight_ += 16;
        if (matchWeight_ > 0xff) {
            matchWeight_ = 0x90;
            literalWeight_ >>= 1;
        }
        const unsigned oldAvgLength = avgLongLength_;

        std::uint32_t length;
        const std::uint32_t field = Peek();
        if (avgLongLength_ >= 122) {
            length = DecodeNumber(kLengthLong);
        } else if (avgLongLength_ >= 64) {
            length = DecodeNumber(kLengthShort);
        } else if (field < 0x100) {
            length = field;
            Skip(16);
        } else {
            length = 0;
            while (((field << length) & 0x8000) == 0)
                ++length;
            Skip(length + 1);
        }
        avgLongLength_ += length;
        avgLongLength_ -= avgLongLength_ >> 5;

        unsigned place;
        if (avgDistancePlace_ > 0x28ff)
            place = DecodeNumber(kPlace2);
        else if (avgDistancePlace_ > 0x6ff)
            place = DecodeNumber(kPlace1);
        else
            place = DecodeNumber(kPlace0);
        avgDistancePlace_ += place;
        avgDistancePlace_ -= avgDistancePlace_ >> 8;

        const std::uint32_t high = distances_.Use(place & 0xff, 0);
        std::uint32_t distance = ((high & 0xff00) | (Peek() >> 8)) >> 1;
        Skip(7);

        const unsigned oldAvgExtra = avgLongExtra_;
        if (length != 1 && length != 4) {
            if (length == 0 && distance <= maxDistance3_) {
                ++avgLongExtra_;
                avgLongExtra_ -= avgLongExtra_ >> 8;
            } else if (avgLongExtra_ > 0) {
                --avgLongExtra_;
            }
        }
        length += 3;
        if (distance >= maxDistance3_)
            ++length;
        if (distance <= 256)
            length += 8;
        maxDistance3_ =
            oldAvgExtra > 0xb0 || (avgPlace_ >= 0x2a00 && oldAvgLength < 0x40) ? 0x7f00 : 0x2001;
        RememberMatch(distance, length);
    }

    void DecodeLiteral() {
        const std::uint32_t field = Peek();
        unsigned place;
        if (avgPlace_ > 0x75ff)
            place = DecodeNumber(kPlace4);
        else if (avgPlace_ > 0x5dff)
            place = DecodeNumber(kPlace3);
        else if (avgPlace_ > 0x35ff)
            place = DecodeNumber(kPlace2);
        else if (avgPlace_ > 0x0dff)
            place = DecodeNumber(kPlace1);
        else
            place = DecodeNumber(kPlace0);
        place &= 0xff;

        if (streamMode_) {
            if (place == 0 && field > 0xfff)
                place = 0x100;
            if (place == 0) {
                // Place 0 escapes: leave stream mode, or a short match inside it.
                const std::uint32_t escape = Peek();
                Skip(1);
                if (escape & 0x8000) {
                    literalRun_ = 0;
                    streamMode_ = false;
                    return;
                }
                const std::uint32_t length = (escape & 0x4000) ? 4 : 3;
                Skip(1);
                std::uint32_t distance = DecodeNumber(kPlace2);
                distance = (distance << 5) | (Peek() >> 11);
                Skip(5);
                CopyMatch(distance, length);
                return;
            }
            --place;
        } else if (literalRun_++ >= 16 && flagBits_ == 0) {
            streamMode_ = true;
        }

        avgPlace_ += place;
        avgPlace_ -= avgPlace_ >> 8;
        literalWeight_ += 16;
        if (literalWeight_ > 0xff) {
            literalWeight_ = 0x90;
            matchWeight_ >>= 1;
        }
        window_.Put(static_cast<std::uint8_t>(bytes_.entries[place] >> 8));
        bytes_.Use(place, 0xa1);
    }

    HistoryWindow window_;
    BitInput* bits_ = nullptr;

    PlaceTable bytes_;
    PlaceTable distances_;
    PlaceTable flagTable_;
    std::array<std::uint8_t, 256> shortPlaces_{};

    unsigned avgPlace_ = 0;
    unsigned avgDistancePlace_ = 0;
    unsigned avgShortLength_ = 0;
    unsigned avgLongLength_ = 0;
    unsigned avgLongExtra_ = 0;
    unsigned literalRun_ = 0;
    unsigned shortSwitch_ = 0;
    std::uint32_t maxDistance3_ = 0x2001;
    unsigned literalWeight_ = 0x80;
    unsigned matchWeight_ = 0x80;

    int flagBits_ = 0;
    unsigned flags_ = 0;
    bool streamMode_ = false;
    unsigned repeatCount_ = 0;

    RecentMatches recent_;
};

} // namespace

std::unique_ptr<Unpacker> MakeUnpack15(std::uint64_t) {
    return std::make_unique<Unpack15>();
}

} // namespace unrar
