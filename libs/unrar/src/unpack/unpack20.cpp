#include "unpack20.h"

#include "bit_input.h"
#include "history_window.h"
#include "huffman_decoder.h"
#include "recent_matches.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace unrar {
namespace {

constexpr std::size_t kWindowSize = 1024 * 1024;

constexpr unsigned kMainSymbols = 298; // 256 literals, 13 controls, 28 lengths
constexpr unsigned kDistanceSymbols = 48;
constexpr unsigned kRepeatSymbols = 28; // lengths of matches at a cached distance
constexpr unsigned kAudioSymbols = 257; // 256 deltas and a new-tables mark
constexpr unsigned kCodeLengthSymbols = 19;
constexpr unsigned kMaxChannels = 4;
constexpr unsigned kLzTableSize = kMainSymbols + kDistanceSymbols + kRepeatSymbols;
constexpr unsigned kTableStoreSize = kAudioSymbols * kMaxChannels;

constexpr unsigned kNewTables = 269;
constexpr unsigned kAudioNewTables = 256;

constexpr std::array<std::uint32_t, 28> kLengthBase{0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                    12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                    64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> kLengthBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                   2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<std::uint32_t, 48> kDistanceBase{
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::array<std::uint8_t, 48> kDistanceBits{
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr std::array<std::uint32_t, 8> kShortDistanceBase{0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> kShortDistanceBits{2, 2, 3, 4, 5, 6, 6, 6};

// One audio channel's predictor: a weighted sum of its recent deltas and the previous
// channel's, with weights that adapt every 32 bytes towards the smallest error seen.
struct AudioChannel {
    std::array<int, 5> weights{};
    std::array<int, 4> deltas{}; // D1..D4: the last deltas and their differences
    int lastDelta = 0;
    std::array<std::uint32_t, 11> errors{};
    std::uint32_t byteCount = 0;
    int lastByte = 0;

    std::uint8_t Decode(int coded, int& channelDelta) {
        ++byteCount;
        deltas[3] = deltas[2];
        deltas[2] = deltas[1];
        deltas[1] = lastDelta - deltas[0];
        deltas[0] = lastDelta;
        const int predicted =
            ((8 * lastByte + weights[0] * deltas[0] + weights[1] * deltas[1] +
              weights[2] * deltas[2] + weights[3] * deltas[3] + weights[4] * channelDelta) >>
             3) &
            0xff;
        // The previous byte is kept unreduced: its overflow takes part in the next prediction.
        const int value = predicted - coded;
        const int error = static_cast<std::int8_t>(coded) * 8;
        errors[0] += static_cast<std::uint32_t>(std::abs(error));
        const int others[5] = {deltas[0], deltas[1], deltas[2], deltas[3], channelDelta};
        for (unsigned i = 0; i < 5; ++i) {
            errors[1 + 2 * i] += static_cast<std::uint32_t>(std::abs(error - others[i]));
            errors[2 + 2 * i] += static_cast<std::uint32_t>(std::abs(error + others[i]));
        }
        channelDelta = lastDelta = static_cast<std::int8_t>(value - lastByte);
        lastByte = value;

        if ((byteCount & 0x1f) == 0) {
            unsigned best = 0;
            for (unsigned i = 1; i < errors.size(); ++i)
                if (errors[i] < errors[best])
                    best = i;
            errors.fill(0);
            if (best > 0) {
                int& weight = weights[(best - 1) / 2];
                if (best % 2 == 1) {
                    if (weight >= -16)
                        --weight;
                } else if (weight < 16) {
                    ++weight;
                }
            }
        }
        return static_cast<std::uint8_t>(value);
    }
};

// The coding state a table block sets; a solid entry goes on with it.
struct Tables {
    bool read = false;
    bool audio = false;
    unsigned channels = 1;
    unsigned currentChannel = 0;
    std::array<std::uint8_t, kTableStoreSize> previousLengths{};
    HuffmanDecoder main;
    HuffmanDecoder distance;
    HuffmanDecoder repeat;
    std::array<HuffmanDecoder, kMaxChannels> channel{};
};

class Unpack20 final : public Unpacker {
public:
    Unpack20() : window_(kWindowSize) {}

    UnpackResult Unpack(PackedInput& input, UnpackedOutput& output, std::uint64_t unpackedSize,
                        bool solid) override {
        window_.StartEntry(output, unpackedSize, solid);
        if (!solid)
            Reset();
        BitInput bits(input);
        const UnpackResult result = Decode(bits);
        if (result == UnpackResult::BadData)
            t_.read = false; // a solid successor cannot go on from broken tables
        return result;
    }

private:
    void Reset() {
        t_ = Tables{};
        channelDelta_ = 0;
        audioChannels_.fill(AudioChannel{});
        recent_ = {};
    }

    UnpackResult Decode(BitInput& bits) {
        // An empty file may come without any packed data, tables included.
        if (window_.Done())
            return UnpackResult::Ok;
        if (!t_.read && !ReadTables(bits))
            return bits.Failure();
        while (!window_.Done()) {
            if (bits.Overrun())
                return bits.Failure();
            if (!window_.FlushIfFull())
                return UnpackResult::Stopped;
            if (!DecodeSymbol(bits))
                return bits.Failure();
        }
        if (bits.Overrun())
            return bits.Failure();
        ReadTrailingTables(bits);
        if (bits.ReadFailed())
            return UnpackResult::ReadError;
        return window_.Flush() ? UnpackResult::Ok : UnpackResult::Stopped;
    }

    // A table change coded right after an entry's last byte belongs to the next solid entry.
    // Only one read whole from this entry's data counts: its padding is no table.
    void ReadTrailingTables(BitInput& bits) {
        const std::uint32_t symbol =
            t_.audio ? t_.channel[t_.currentChannel].Decode(bits) : t_.main.Decode(bits);
        if (symbol != (t_.audio ? kAudioNewTables : kNewTables) || bits.Overrun())
            return;
        const Tables saved = t_;
        if (!ReadTables(bits) || bits.Overrun())
            t_ = saved;
    }

    bool DecodeSymbol(BitInput& bits) {
        if (t_.audio) {
            const std::uint32_t symbol = t_.channel[t_.currentChannel].Decode(bits);
            if (symbol == kAudioNewTables)
                return ReadTables(bits);
            if (symbol > kAudioNewTables)
                return false;
            window_.Put(
                audioChannels_[t_.currentChannel].Decode(static_cast<int>(symbol), channelDelta_));
            if (++t_.currentChannel == t_.channels)
                t_.currentChannel = 0;
            return true;
        }

        const std::uint32_t symbol = t_.main.Decode(bits);
        if (symbol < 256) {
            window_.Put(static_cast<std::uint8_t>(symbol));
            return true;
        }
        if (symbol >= 270 && symbol < kMainSymbols) {
            const unsigned lengthIndex = symbol - 270;
            const std::uint32_t length =
                ReadExtra(bits, kLengthBase[lengthIndex], kLengthBits[lengthIndex]) + 3;
            const std::uint32_t distanceSymbol = t_.distance.Decode(bits);
            if (distanceSymbol >= kDistanceSymbols)
                return false;
            const std::uint32_t distance =
                ReadExtra(bits, kDistanceBase[distanceSymbol], kDistanceBits[distanceSymbol]) + 1;
            CopyMatch(distance, length + FarBonus(distance));
            return true;
        }
        if (symbol == kNewTables)
            return ReadTables(bits);
        if (symbol == 256) {
            CopyMatch(recent_.lastDistance, recent_.lastLength);
            return true;
        }
        if (symbol < 261) {
            const std::uint32_t distance = recent_.Distance(symbol - 256);
            const std::uint32_t lengthSymbol = t_.repeat.Decode(bits);
            if (lengthSymbol >= kRepeatSymbols)
                return false;
            const std::uint32_t length =
                ReadExtra(bits, kLengthBase[lengthSymbol], kLengthBits[lengthSymbol]) + 2;
            CopyMatch(distance, length + (distance >= 0x101 ? 1 : 0) + FarBonus(distance));
            return true;
        }
        if (symbol < kNewTables) {
            const unsigned index = symbol - 261;
            const std::uint32_t distance =
                ReadExtra(bits, kShortDistanceBase[index], kShortDistanceBits[index]) + 1;
            CopyMatch(distance, 2);
            return true;
        }
        return false; // kInvalid: a code the tables leave unassigned
    }

    static std::uint32_t ReadExtra(BitInput& bits, std::uint32_t base, unsigned count) {
        return base + (count ? bits.Read(count) : 0);
    }

    // Far matches are at least one byte longer than their coded length, farther ones two.
    static std::uint32_t FarBonus(std::uint32_t distance) {
        return (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
    }

    void CopyMatch(std::uint32_t distance, std::uint32_t length) {
        recent_.Remember(distance, length);
        window_.Copy(distance, length);
    }

    // A table block: the mode, then code lengths coded by a small Huffman code of their own,
    // each a delta from the previous block's length unless the block says to start afresh.
    bool ReadTables(BitInput& bits) {
        const std::uint32_t header = bits.Read(2);
        t_.audio = (header & 2) != 0;
        if ((header & 1) == 0)
            t_.previousLengths.fill(0);
        unsigned tableSize = kLzTableSize;
        if (t_.audio) {
            t_.channels = bits.Read(2) + 1;
            if (t_.currentChannel >= t_.channels)
                t_.currentChannel = 0;
            tableSize = kAudioSymbols * t_.channels;
        }

        std::array<std::uint8_t, kCodeLengthSymbols> codeLengths{};
        for (auto& length : codeLengths)
            length = static_cast<std::uint8_t>(bits.Read(4));
        HuffmanDecoder lengthCode;
        if (!lengthCode.Build(codeLengths.data(), codeLengths.size()))
            return false;

        std::array<std::uint8_t, kTableStoreSize> lengths{};
        for (unsigned i = 0; i < tableSize;) {
            if (bits.Overrun())
                return false;
            const std::uint32_t symbol = lengthCode.Decode(bits);
            if (symbol < 16) {
                lengths[i] = static_cast<std::uint8_t>((symbol + t_.previousLengths[i]) & 0xf);
                ++i;
            } else if (symbol == 16) {
                if (i == 0)
                    return false;
                const std::uint8_t repeated = lengths[i - 1];
                for (unsigned n = bits.Read(2) + 3; n > 0 && i < tableSize; --n)
                    lengths[i++] = repeated;
            } else if (symbol < kCodeLengthSymbols) {
                const unsigned zeros = symbol == 17 ? bits.Read(3) + 3 : bits.Read(7) + 11;
                for (unsigned n = zeros; n > 0 && i < tableSize; --n)
                    lengths[i++] = 0;
            } else {
                return false;
            }
        }
        if (bits.Overrun())
            return false;

        bool built = true;
        if (t_.audio) {
            for (unsigned c = 0; c < t_.channels; ++c)
                built &= t_.channel[c].Build(&lengths[c * kAudioSymbols], kAudioSymbols);
        } else {
            built = t_.main.Build(&lengths[0], kMainSymbols) &&
                    t_.distance.Build(&lengths[kMainSymbols], kDistanceSymbols) &&
                    t_.repeat.Build(&lengths[kMainSymbols + kDistanceSymbols], kRepeatSymbols);
        }
        if (!built)
            return false;
        std::copy_n(lengths.begin(), tableSize, t_.previousLengths.begin());
        t_.read = true;
        return true;
    }

    HistoryWindow window_;

    Tables t_;
    int channelDelta_ = 0;
    std::array<AudioChannel, kMaxChannels> audioChannels_{};

    RecentMatches recent_;
};

} // namespace

std::unique_ptr<Unpacker> MakeUnpack20(std::uint64_t) {
    return std::make_unique<Unpack20>();
}

} // namespace unrar
