#include "unpack29.h"

#include "bit_input.h"
#include "huffman_decoder.h"
#include "ppmd_model.h"
#include "rar3_filters.h"
#include "rar3_range_decoder.h"
#include "twlib/zeroed_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

namespace unrar {
namespace {

constexpr std::size_t kWindowSize = 0x400000;
constexpr std::size_t kWindowMask = kWindowSize - 1;
// Bytes behind the window that a short match's copy of 16 bytes may read and write back.
constexpr std::size_t kCopySlack = 16;
// Decoded between looks at the window; matches overshoot it by at most 287 bytes.
constexpr std::uint64_t kChunk = 0x40000;
// Unwritten bytes that make a flush worth while.
constexpr std::uint64_t kFlushAt = 0x100000;
// More than this cannot be held back by a filter waiting for its block.
constexpr std::uint64_t kMaxUnflushed = kWindowSize - kChunk - 0x1000;

constexpr unsigned kMainSymbols = 299;
constexpr unsigned kDistanceSymbols = 60;
constexpr unsigned kLowDistanceSymbols = 17;
constexpr unsigned kRepeatLengthSymbols = 28;
constexpr unsigned kTableSize =
    kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;
constexpr unsigned kLevelSymbols = 20;

constexpr std::size_t kMaxPrograms = 1024;
constexpr std::size_t kMaxPendingFilters = 8192;
constexpr std::uint32_t kMaxFilterCode = 0x10000;
constexpr std::uint32_t kMaxFilterGlobalData = 0x2000 - 0x40;

constexpr std::uint8_t kLengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                          12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                          64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::uint8_t kDistanceBits[60] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,
    9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18};
constexpr std::uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr std::array<std::uint32_t, 60> MakeDistanceBase() {
    std::array<std::uint32_t, 60> base{};
    std::uint32_t next = 0;
    for (unsigned i = 0; i < 60; ++i) {
        base[i] = next;
        next += 1u << kDistanceBits[i];
    }
    return base;
}
constexpr std::array<std::uint32_t, 60> kDistanceBase = MakeDistanceBase();

// The bits of a filter's header, which the format packs like the code stream.
class FilterHeaderBits {
public:
    FilterHeaderBits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Read(unsigned count) {
        std::uint32_t window = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t at = bit_ / 8 + i;
            window = (window << 8) | (at < size_ ? data_[at] : 0u);
        }
        const std::uint32_t value = ((window << (bit_ & 7)) & 0xFFFFFF) >> (24 - count);
        bit_ += count;
        return value;
    }
    // The format's variable-length number: 4, 8 (or a negative byte), 16 or 32 bits.
    std::uint32_t Number() {
        switch (Read(2)) {
        case 0:
            return Read(4);
        case 1: {
            const std::uint32_t value = Read(8);
            if (value >= 16)
                return value;
            return 0xFFFFFF00u | (value << 4) | Read(4);
        }
        case 2:
            return Read(16);
        default: {
            const std::uint32_t high = Read(16);
            return (high << 16) | Read(16);
        }
        }
    }
    bool Overrun() const { return bit_ > size_ * 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
};

// From index 16 - n on: 16 bytes, the first n of them zero and the rest 0xFF.
constexpr auto kMatchMask = [] {
    std::array<std::uint8_t, 32> mask{};
    for (std::size_t i = 16; i < mask.size(); ++i)
        mask[i] = 0xFF;
    return mask;
}();

// Damaged data can point before the history's start, or at no distance at all: those bytes
// read as zeros, never as what an earlier entry left in the window, which is not cleared.
[[gnu::noinline, gnu::cold]] void CopyFromBeforeStart(std::uint8_t* window, std::uint64_t pos,
                                                      std::uint32_t length,
                                                      std::uint32_t distance) {
    for (std::uint64_t at = pos; at < pos + length; ++at)
        window[at & kWindowMask] =
            distance != 0 && at >= distance ? window[(at - distance) & kWindowMask] : 0;
}

// Copies a match inside the window ring and moves pos past it. Inline: a call costs as much
// as copying the few bytes of a typical match.
[[gnu::always_inline]] inline void CopyInWindow(std::uint8_t* window, std::uint64_t& pos,
                                                std::uint32_t length, std::uint32_t distance) {
    if (distance == 0 || distance > pos) [[unlikely]] {
        CopyFromBeforeStart(window, pos, length, distance);
        pos += length;
        return;
    }
    const std::size_t to = pos & kWindowMask;
    const std::size_t from = (pos - distance) & kWindowMask;
    pos += length;
    if (to + length > kWindowSize || from + length > kWindowSize) {
        for (std::uint32_t i = 0; i < length; ++i)
            window[(to + i) & kWindowMask] = window[(from + i) & kWindowMask];
        return;
    }
    std::uint8_t* out = window + to;
    const std::uint8_t* in = window + from;
    if (length <= 16 && distance >= length) {
        // Most matches in text: 16 bytes, of which the bytes past the match's end are the
        // target's own again. One path for every such length, where pieces chosen by the
        // length mispredict as often as the lengths change.
        using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
        Bytes16 source, target, keep;
        std::memcpy(&source, in, 16);
        std::memcpy(&target, out, 16);
        std::memcpy(&keep, kMatchMask.data() + 16 - length, 16);
        const Bytes16 merged = (source & ~keep) | (target & keep);
        std::memcpy(out, &merged, 16);
        return;
    }
    // Longer matches, and those that repeat their own start: pieces of 8, 4 or 2 beat a call
    // to memmove and a loop over bytes. The last piece is placed to end with the match and covers
    // again what the others wrote, with the same bytes: that holds while a piece never reads what
    // it writes, that is while the source ends before the target or starts 8 or more back.
    const bool apart = from + length <= to || to + length <= from;
    if (length >= 8 && (apart || from + 8 <= to)) {
        for (std::uint32_t i = 0; i + 8 < length; i += 8)
            std::memcpy(out + i, in + i, 8);
        std::memcpy(out + length - 8, in + length - 8, 8);
        return;
    }
    if (apart && length >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + length - 4, in + length - 4, 4);
        return;
    }
    if (apart && length >= 2) {
        std::memcpy(out, in, 2);
        std::memcpy(out + length - 2, in + length - 2, 2);
        return;
    }
    // Overlapping forwards: each byte may be one this copy wrote.
    for (std::uint32_t i = 0; i < length; ++i)
        out[i] = in[i];
}

// The LZ state the format carries from symbol to symbol, block to block and, in solid
// archives, entry to entry.
struct LzHistory {
    // A new match's distance goes in front of the last four.
    void Insert(std::uint32_t distance) {
        distances[3] = distances[2];
        distances[2] = distances[1];
        distances[1] = distances[0];
        distances[0] = distance;
    }
    // The index-th last distance (0 to 3), moved to the front. Constant indices only, so that
    // the four distances can live in registers.
    std::uint32_t MoveToFront(unsigned index) {
        const std::uint32_t distance = index == 0   ? distances[0]
                                       : index == 1 ? distances[1]
                                       : index == 2 ? distances[2]
                                                    : distances[3];
        if (index >= 3)
            distances[3] = distances[2];
        if (index >= 2)
            distances[2] = distances[1];
        if (index >= 1)
            distances[1] = distances[0];
        distances[0] = distance;
        return distance;
    }

    std::uint32_t distances[4] = {}; // the latest first
    std::uint32_t lastLength = 0;
    std::uint32_t lowDistanceRepeats = 0;
    std::uint32_t previousLowDistance = 0;
};

struct FilterProgram {
    Rar3Filter type = Rar3Filter::Unknown;
    std::uint32_t lastLength = 0;
    std::uint32_t runs = 0;
};

struct PendingFilter {
    Rar3Filter type = Rar3Filter::Unknown;
    std::uint64_t start = 0; // in the decoded stream
    std::uint32_t length = 0;
    std::uint32_t registers[7] = {};
};

class Unpack29 final : public Unpacker {
public:
    explicit Unpack29(bool tooLarge)
        : tooLarge_(tooLarge),
          window_(tooLarge ? nullptr : twlib::MakeZeroedBytes(kWindowSize + kCopySlack)) {}

    UnpackResult Unpack(PackedInput& input, UnpackedOutput& output, std::uint64_t unpackedSize,
                        bool solid) override;

private:
    enum class Step { Continue, EntryEnd, Bad };

    // DecodeLzRun's copy of pos_ and lz_ in its own locals, handed back when it returns. A
    // store into the window may change anything reachable as far as the compiler knows, so
    // state kept in members is loaded and stored again around every byte; a copy whose
    // address never leaves the function is not.
    struct LzCursor {
        explicit LzCursor(Unpack29& decoder)
            : owner(decoder), pos(decoder.pos_), history(decoder.lz_) {}
        ~LzCursor() {
            owner.pos_ = pos;
            owner.lz_ = history;
        }
        LzCursor(const LzCursor&) = delete;
        LzCursor& operator=(const LzCursor&) = delete;

        Unpack29& owner;
        std::uint64_t pos;
        LzHistory history;
    };

    void Reset();
    UnpackResult Decode(BitInput& bits);
    bool ReadTables(BitInput& bits);
    bool ReadLzTables(BitInput& bits);
    bool StartPpmBlock(BitInput& bits);
    Step RunLz(BitInput& input, std::uint64_t limit);
    // What DecodeLzRun returns besides the symbols it leaves to RunLz.
    static constexpr std::uint32_t kRunLimit = 0x10000;
    static constexpr std::uint32_t kRunNeedsBytes = 0x10001;
    static constexpr std::uint32_t kRunBad = 0x10002;
    // The most bits one literal or match takes: its code, the length's extra bits, the
    // distance's code, extra bits and low bits' code.
    static constexpr unsigned kMaxLzSymbolBits = 15 + 5 + 15 + 14 + 15;
    // Fewer symbols at hand than this make a refill worth while.
    static constexpr std::size_t kRefillBelow = 256;
    // DecodeLzRunWith built twice: the second time for processors with BMI2, whose shifts by
    // a register leave the flags alone and take one step; DecodeLzRun takes the one the
    // processor runs.
    std::uint32_t DecodeLzRun(BitCursor& cursor, std::uint64_t limit);
    [[gnu::noinline]] std::uint32_t DecodeLzRunPlain(BitCursor& cursor, std::uint64_t limit);
#if defined(__x86_64__)
    [[gnu::noinline, gnu::target("bmi,bmi2")]] std::uint32_t DecodeLzRunBmi2(BitCursor& cursor,
                                                                             std::uint64_t limit);
#endif
    std::uint32_t DecodeLzRunWith(BitCursor& cursor, std::uint64_t limit);
    std::uint32_t DecodeLzSymbols(BitRun& bits, LzCursor& lz, std::uint64_t runEnd);
    Step RunPpm(BitInput& bits, std::uint64_t limit);
    void ReadTrailingMark(BitInput& bits);
    bool ReadFilterFromLz(BitInput& bits);
    bool ReadFilterFromPpm();
    bool AddFilter(std::uint8_t flags, const std::uint8_t* code, std::size_t size);
    UnpackResult Flush();
    UnpackResult RunFilters();
    bool WriteWindow(std::uint64_t from, std::uint64_t to);
    bool Write(const std::uint8_t* data, std::size_t size);

    void PutByte(std::uint8_t byte) {
        window_[pos_++ & kWindowMask] = byte;
    }
    void CopyMatch(std::uint32_t length, std::uint32_t distance) {
        CopyInWindow(window_.get(), pos_, length, distance);
    }
    bool SizeKnown() const {
        return entrySize_ != kUnknownUnpackedSize;
    }

    const bool tooLarge_;
    twlib::ZeroedBytes window_;
    std::uint64_t pos_ = 0;     // bytes decoded since the stream began
    std::uint64_t flushed_ = 0; // of those, handed to the output or dropped

    // LZ state the format carries from block to block and, in solid archives, entry to entry.
    std::uint8_t lengths_[kTableSize] = {};
    HuffmanDecoder main_, distance_, lowDistance_, repeatLength_;
    LzHistory lz_;
    bool tablesRead_ = false;

    bool ppmBlock_ = false;
    bool ppmStarted_ = false;
    int ppmEscape_ = 2;
    PpmdModel model_;
    Rar3RangeDecoder rangeDecoder_;

    std::vector<FilterProgram> programs_;
    std::size_t lastProgram_ = 0;
    std::deque<PendingFilter> pending_;
    std::vector<std::uint8_t> filterCode_;
    std::vector<std::uint8_t> filterMemory_;

    // The entry being decoded.
    UnpackedOutput* output_ = nullptr;
    std::uint64_t entryStart_ = 0;
    std::uint64_t entrySize_ = 0;
    std::uint64_t written_ = 0;
};

void Unpack29::Reset() {
    pos_ = flushed_ = 0;
    std::memset(lengths_, 0, sizeof(lengths_));
    lz_ = {};
    tablesRead_ = false;
    ppmBlock_ = ppmStarted_ = false;
    ppmEscape_ = 2;
    programs_.clear();
    lastProgram_ = 0;
    pending_.clear();
}

UnpackResult Unpack29::Unpack(PackedInput& input, UnpackedOutput& output,
                              std::uint64_t unpackedSize, bool solid) {
    if (tooLarge_)
        return UnpackResult::TooLarge;
    if (!solid)
        Reset();
    BitInput bits(input);
    rangeDecoder_.Attach(bits);
    output_ = &output;
    entryStart_ = flushed_ = pos_;
    entrySize_ = unpackedSize;
    written_ = 0;
    // What an earlier entry left unwritten belongs to no entry.
    while (!pending_.empty() && pending_.front().start < pos_)
        pending_.pop_front();

    UnpackResult result = UnpackResult::Ok;
    if ((!solid || !tablesRead_) && !ReadTables(bits))
        result = UnpackResult::BadData;
    else
        result = Decode(bits);
    if (bits.ReadFailed())
        result = UnpackResult::ReadError;
    if (result != UnpackResult::Ok)
        tablesRead_ = false; // a later solid entry cannot go on from a broken state
    return result;
}

UnpackResult Unpack29::Decode(BitInput& bits) {
    const std::uint64_t end = SizeKnown() ? entryStart_ + entrySize_ : UINT64_MAX;
    for (;;) {
        if (pos_ - flushed_ >= kFlushAt) {
            if (const UnpackResult flushed = Flush(); flushed != UnpackResult::Ok)
                return flushed;
            if (pos_ - flushed_ > kMaxUnflushed)
                return UnpackResult::BadData;
        }
        if (pos_ >= end) {
            ReadTrailingMark(bits);
            break;
        }
        const std::uint64_t limit = std::min(end, pos_ + kChunk);
        const Step step = ppmBlock_ ? RunPpm(bits, limit) : RunLz(bits, limit);
        // A symbol made of bits past the end is no symbol: the data was cut short.
        if (step == Step::Bad || bits.Overrun() || bits.ReadFailed())
            return UnpackResult::BadData;
        if (step == Step::EntryEnd)
            break;
    }
    if (const UnpackResult flushed = Flush(); flushed != UnpackResult::Ok)
        return flushed;
    if (SizeKnown() ? written_ < entrySize_ : flushed_ < pos_)
        return UnpackResult::BadData;
    return UnpackResult::Ok;
}

// Only LZ tables count as read: after a PPMd block alone, the next entry of a solid archive
// starts with a block header of its own (going on with the model or not) and a fresh coder.
bool Unpack29::ReadTables(BitInput& bits) {
    bits.AlignToByte();
    if (bits.Peek16() & 0x8000)
        return StartPpmBlock(bits) && !bits.Overrun();
    tablesRead_ = ReadLzTables(bits) && !bits.Overrun();
    return tablesRead_;
}

bool Unpack29::StartPpmBlock(BitInput& bits) {
    const std::uint32_t flags = bits.Read(8);
    std::uint32_t megabytes = 0;
    if (flags & 0x20)
        megabytes = bits.Read(8);
    if (flags & 0x40)
        ppmEscape_ = static_cast<int>(bits.Read(8));
    rangeDecoder_.Start();
    if (flags & 0x20) {
        unsigned order = (flags & 0x1F) + 1;
        if (order > 16)
            order = 16 + (order - 16) * 3;
        ppmStarted_ = model_.Restart((megabytes + 1) << 20, order);
    }
    ppmBlock_ = ppmStarted_;
    return ppmStarted_;
}

bool Unpack29::ReadLzTables(BitInput& bits) {
    ppmBlock_ = false;
    lz_.lowDistanceRepeats = lz_.previousLowDistance = 0;
    bits.Skip(1);
    if (bits.Read(1) == 0)
        std::memset(lengths_, 0, sizeof(lengths_));

    std::uint8_t levelLengths[kLevelSymbols] = {};
    for (unsigned i = 0; i < kLevelSymbols;) {
        const auto length = static_cast<std::uint8_t>(bits.Read(4));
        if (length != 15) {
            levelLengths[i++] = length;
            continue;
        }
        const std::uint32_t zeros = bits.Read(4);
        if (zeros == 0) {
            levelLengths[i++] = 15;
            continue;
        }
        for (std::uint32_t n = zeros + 2; n > 0 && i < kLevelSymbols; --n)
            levelLengths[i++] = 0;
    }
    HuffmanDecoder level;
    if (!level.Build(levelLengths, kLevelSymbols))
        return false;

    for (unsigned i = 0; i < kTableSize;) {
        const std::uint32_t symbol = level.Decode(bits);
        if (symbol < 16) {
            lengths_[i] = static_cast<std::uint8_t>((lengths_[i] + symbol) & 0x0F);
            ++i;
        } else if (symbol < 20) {
            const std::uint32_t count = (symbol & 1) ? bits.Read(7) + 11 : bits.Read(3) + 3;
            if (symbol < 18 && i == 0)
                return false;
            const std::uint8_t value = symbol < 18 ? lengths_[i - 1] : 0;
            for (std::uint32_t n = count; n > 0 && i < kTableSize; --n)
                lengths_[i++] = value;
        } else {
            return false;
        }
        if (bits.Overrun())
            return false;
    }
    const std::uint8_t* table = lengths_;
    return main_.Build(table, kMainSymbols) &&
           distance_.Build(table + kMainSymbols, kDistanceSymbols) &&
           lowDistance_.Build(table + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols) &&
           repeatLength_.Build(table + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols,
                               kRepeatLengthSymbols);
}

// Every symbol either decodes bytes or checks for the end of the data itself, so the loop ends
// within the chunk even past the end; the caller looks at Overrun() once after it.
Unpack29::Step Unpack29::RunLz(BitInput& input, std::uint64_t limit) {
    BitCursor bits(input);
    for (;;) {
        const std::uint32_t symbol = DecodeLzRun(bits, limit);
        switch (symbol) {
        case kRunLimit:
            return Step::Continue;
        case kRunNeedsBytes:
            bits.Refill();
            // Past the end only zeros come, a few symbols a run: no use decoding them.
            if (input.Overrun())
                return Step::Continue;
            continue;
        case 256:
            if (bits.Read(1) != 0) {
                bits.Store();
                const bool read = ReadTables(input);
                bits.Load();
                if (!read)
                    return Step::Bad;
                if (ppmBlock_)
                    return Step::Continue;
                continue;
            }
            tablesRead_ = bits.Read(1) == 0;
            return Step::EntryEnd;
        case 257: {
            bits.Store();
            const bool read = ReadFilterFromLz(input);
            bits.Load();
            if (!read)
                return Step::Bad;
            continue;
        }
        case 258: // repeating a match before any match: no bytes
            bits.Store();
            if (input.Overrun())
                return Step::Bad;
            continue;
        default:
            return Step::Bad;
        }
    }
}

std::uint32_t Unpack29::DecodeLzRun(BitCursor& cursor, std::uint64_t limit) {
#if defined(__x86_64__)
    static const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (bmi2)
        return DecodeLzRunBmi2(cursor, limit);
#endif
    return DecodeLzRunPlain(cursor, limit);
}

std::uint32_t Unpack29::DecodeLzRunPlain(BitCursor& cursor, std::uint64_t limit) {
    return DecodeLzRunWith(cursor, limit);
}

#if defined(__x86_64__)
std::uint32_t Unpack29::DecodeLzRunBmi2(BitCursor& cursor, std::uint64_t limit) {
    return DecodeLzRunWith(cursor, limit);
}
#endif

// Literals and matches until pos_ reaches limit, the bytes at hand run low or a symbol needs
// more than the window: returns that symbol, kRunLimit, kRunNeedsBytes, or kRunBad for a
// pattern no code stands for. No call in it, so that its state stays in registers; inline only
// in the two functions above, so that the calls of their caller take none of them.
[[gnu::always_inline]] inline std::uint32_t Unpack29::DecodeLzRunWith(BitCursor& cursor,
                                                                      std::uint64_t limit) {
    BitRun bits(cursor);
    LzCursor lz(*this);
    std::uint64_t& pos = lz.pos;
    for (;;) {
        // Every symbol here decodes a byte or more: a run that stops after as many bytes as
        // the bytes at hand hold symbols needs no other check.
        const std::size_t symbols = bits.SymbolsAtHand(kMaxLzSymbolBits);
        if (symbols == 0)
            return kRunNeedsBytes;
        // Nor does a run go past the window's end: its literals are stored without a wrap.
        const std::uint64_t lapEnd = (pos | kWindowMask) + 1;
        const std::uint64_t runEnd = std::min({limit, pos + symbols, lapEnd});
        if (const std::uint32_t stop = DecodeLzSymbols(bits, lz, runEnd); stop != kRunLimit)
            return stop;
        if (pos >= limit)
            return kRunLimit;
        if (bits.SymbolsAtHand(kMaxLzSymbolBits) < kRefillBelow)
            return kRunNeedsBytes;
    }
}

// Up to runEnd, which lies in the same lap of the window as lz.pos, as DecodeLzRun; kRunLimit
// once there.
[[gnu::always_inline]] inline std::uint32_t Unpack29::DecodeLzSymbols(BitRun& bits, LzCursor& lz,
                                                                      std::uint64_t runEnd) {
    std::uint8_t* const window = window_.get();
    LzHistory& history = lz.history;
    // Literals go by their index in the window, matches by the position: a literal is a store
    // and an increment.
    const std::uint64_t lapStart = lz.pos & ~std::uint64_t{kWindowMask};
    std::size_t to = lz.pos - lapStart;
    const std::size_t toEnd = runEnd - lapStart;
    // Both lambdas inline, as a run's loop must make no call.
    auto copy = [&](std::uint32_t length, std::uint32_t distance) __attribute__((always_inline)) {
        std::uint64_t pos = lapStart + to;
        CopyInWindow(window, pos, length, distance);
        to = pos - lapStart;
    };
    auto run = [&]() __attribute__((always_inline))->std::uint32_t {
        // 16 bits or more are held at each symbol's start: every match ends with a top-up.
        bits.TopUp();
        while (to < toEnd) {
            std::uint32_t symbol = main_.DecodeToppingUp(bits);
            if (symbol < 256) {
                window[to++] = static_cast<std::uint8_t>(symbol);
                if (to >= toEnd)
                    break;
                // 41 bits or more are still held: a second symbol needs no top-up and leaves
                // 26 or more.
                symbol = main_.DecodeHeld(bits);
                if (symbol < 256) {
                    window[to++] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
            }
            if (symbol >= 271 && symbol < kMainSymbols) {
                const unsigned slot = symbol - 271;
                std::uint32_t length = kLengthBase[slot] + 3u;
                if (const unsigned extra = kLengthBits[slot]; extra != 0)
                    length += bits.Read(extra);

                const std::uint32_t distanceSlot = distance_.Decode(bits);
                if (distanceSlot >= kDistanceSymbols)
                    return kRunBad;
                std::uint32_t distance = kDistanceBase[distanceSlot] + 1;
                const unsigned extra = kDistanceBits[distanceSlot];
                if (distanceSlot > 9) {
                    // The low four bits have a code of their own.
                    if (extra > 4)
                        distance += bits.Read(extra - 4) << 4;
                    if (history.lowDistanceRepeats > 0) {
                        --history.lowDistanceRepeats;
                        distance += history.previousLowDistance;
                    } else {
                        const std::uint32_t low = lowDistance_.Decode(bits);
                        if (low >= kLowDistanceSymbols)
                            return kRunBad;
                        if (low == 16) {
                            history.lowDistanceRepeats = 15;
                            distance += history.previousLowDistance;
                        } else {
                            distance += low;
                            history.previousLowDistance = low;
                        }
                    }
                } else if (extra != 0) {
                    distance += bits.Read(extra);
                }
                // Without branches: text mixes near and far matches at random.
                length += static_cast<std::uint32_t>(distance >= 0x2000) +
                          static_cast<std::uint32_t>(distance >= 0x40000);
                history.Insert(distance);
                history.lastLength = length;
                copy(length, distance);
                bits.TopUp();
                continue;
            }
            if (symbol < 258 || symbol >= kMainSymbols) [[unlikely]]
                return symbol < 258 ? symbol : kRunBad;
            if (symbol == 258) {
                if (history.lastLength == 0)
                    return symbol;
                copy(history.lastLength, history.distances[0]);
                bits.TopUp();
                continue;
            }
            if (symbol < 263) {
                const std::uint32_t distance = history.MoveToFront(symbol - 259);
                const std::uint32_t slot = repeatLength_.Decode(bits);
                if (slot >= kRepeatLengthSymbols)
                    return kRunBad;
                std::uint32_t length = kLengthBase[slot] + 2u;
                if (const unsigned extra = kLengthBits[slot]; extra != 0)
                    length += bits.Read(extra);
                history.lastLength = length;
                copy(length, distance);
                bits.TopUp();
                continue;
            }
            const unsigned slot = symbol - 263;
            std::uint32_t distance = kShortBase[slot] + 1u;
            distance += bits.Read(kShortBits[slot]);
            history.Insert(distance);
            history.lastLength = 2;
            copy(2, distance);

            bits.TopUp();
        }
        return kRunLimit;
    };
    const std::uint32_t stop = run();
    lz.pos = lapStart + to;
    return stop;
}

Unpack29::Step Unpack29::RunPpm(BitInput& bits, std::uint64_t limit) {
    auto next = [this] {
        const int symbol = model_.DecodeSymbol(rangeDecoder_);
        return rangeDecoder_.Failed() ? -1 : symbol;
    };
    while (pos_ < limit && !bits.Overrun()) {
        const int symbol = next();
        if (symbol < 0)
            return Step::Bad;
        if (symbol != ppmEscape_) {
            PutByte(static_cast<std::uint8_t>(symbol));
            continue;
        }
        const int code = next();
        switch (code) {
        case 0:
            if (!ReadTables(bits))
                return Step::Bad;
            if (!ppmBlock_)
                return Step::Continue;
            break;
        case 2:
            return Step::EntryEnd;
        case 3:
            if (!ReadFilterFromPpm())
                return Step::Bad;
            break;
        case 4: {
            std::uint32_t distance = 0;
            for (int i = 0; i < 3; ++i) {
                const int byte = next();
                if (byte < 0)
                    return Step::Bad;
                distance = (distance << 8) | static_cast<std::uint32_t>(byte);
            }
            const int length = next();
            if (length < 0)
                return Step::Bad;
            CopyMatch(static_cast<std::uint32_t>(length) + 32, distance + 2);
            break;
        }
        case 5: {
            const int length = next();
            if (length < 0)
                return Step::Bad;
            CopyMatch(static_cast<std::uint32_t>(length) + 4, 1);
            break;
        }
        default:
            if (code < 0)
                return Step::Bad;
            PutByte(static_cast<std::uint8_t>(symbol)); // the escape byte itself
            break;
        }
    }
    return Step::Continue;
}

// An entry ends where its size is reached, but the stream may go on with the mark that says
// whether the next entry of a solid archive starts with new tables.
void Unpack29::ReadTrailingMark(BitInput& bits) {
    if (bits.Overrun())
        return;
    if (ppmBlock_) {
        if (model_.DecodeSymbol(rangeDecoder_) == ppmEscape_ &&
            model_.DecodeSymbol(rangeDecoder_) == 0 && !rangeDecoder_.Failed())
            ReadTables(bits);
        return;
    }
    if (main_.Decode(bits) != 256)
        return;
    if (bits.Read(1) != 0)
        ReadTables(bits);
    else if (bits.Read(1) != 0)
        tablesRead_ = false;
}

bool Unpack29::ReadFilterFromLz(BitInput& bits) {
    const auto flags = static_cast<std::uint8_t>(bits.Read(8));
    std::uint32_t size = (flags & 7) + 1u;
    if (size == 7)
        size = bits.Read(8) + 7;
    else if (size == 8)
        size = bits.Read(16);
    filterCode_.resize(size);
    for (auto& byte : filterCode_)
        byte = static_cast<std::uint8_t>(bits.Read(8));
    return !bits.Overrun() && AddFilter(flags, filterCode_.data(), size);
}

bool Unpack29::ReadFilterFromPpm() {
    int values[3] = {};
    auto next = [this] {
        const int symbol = model_.DecodeSymbol(rangeDecoder_);
        return rangeDecoder_.Failed() ? -1 : symbol;
    };
    if ((values[0] = next()) < 0)
        return false;
    const auto flags = static_cast<std::uint8_t>(values[0]);
    std::uint32_t size = (flags & 7) + 1u;
    if (size == 7) {
        if ((values[1] = next()) < 0)
            return false;
        size = static_cast<std::uint32_t>(values[1]) + 7;
    } else if (size == 8) {
        if ((values[1] = next()) < 0 || (values[2] = next()) < 0)
            return false;
        size = static_cast<std::uint32_t>(values[1] * 256 + values[2]);
    }
    filterCode_.resize(size);
    for (auto& byte : filterCode_) {
        const int value = next();
        if (value < 0)
            return false;
        byte = static_cast<std::uint8_t>(value);
    }
    return AddFilter(flags, filterCode_.data(), size);
}

bool Unpack29::AddFilter(std::uint8_t flags, const std::uint8_t* code, std::size_t size) {
    FilterHeaderBits in(code, size);
    std::size_t index = lastProgram_;
    if (flags & 0x80) {
        index = in.Number();
        if (index == 0) {
            programs_.clear();
            pending_.clear();
        } else {
            --index;
        }
    }
    if (index > programs_.size())
        return false;
    lastProgram_ = index;
    const bool isNew = index == programs_.size();
    if (isNew) {
        if (programs_.size() >= kMaxPrograms)
            return false;
        programs_.emplace_back();
    } else {
        ++programs_[index].runs;
    }
    FilterProgram& program = programs_[index];

    PendingFilter filter;
    std::uint32_t start = in.Number();
    if (flags & 0x40)
        start += 258;
    filter.start = pos_ + start;
    filter.length = (flags & 0x20) ? in.Number() : program.lastLength;
    program.lastLength = filter.length;
    if (filter.length > kRar3FilterMemory)
        return false;
    filter.registers[3] = 0x3C000; // where the machine's global data would be
    filter.registers[4] = filter.length;
    filter.registers[5] = program.runs;
    if (flags & 0x10) {
        const std::uint32_t mask = in.Read(7);
        for (unsigned i = 0; i < 7; ++i)
            if (mask & (1u << i))
                filter.registers[i] = in.Number();
    }
    if (isNew) {
        const std::uint32_t codeSize = in.Number();
        if (codeSize == 0 || codeSize >= kMaxFilterCode)
            return false;
        std::vector<std::uint8_t> programCode(codeSize);
        for (auto& byte : programCode)
            byte = static_cast<std::uint8_t>(in.Read(8));
        program.type = IdentifyRar3Filter(programCode.data(), codeSize);
    }
    if (program.type == Rar3Filter::Unknown)
        return false;
    if (flags & 0x08) {
        // Global data only a general machine would read.
        const std::uint32_t dataSize = in.Number();
        if (dataSize > kMaxFilterGlobalData)
            return false;
        for (std::uint32_t i = 0; i < dataSize; ++i)
            in.Read(8);
    }
    if (in.Overrun() || pending_.size() >= kMaxPendingFilters)
        return false;
    filter.type = program.type;
    pending_.push_back(filter);
    return true;
}

bool Unpack29::Write(const std::uint8_t* data, std::size_t size) {
    if (SizeKnown())
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, entrySize_ - written_));
    if (size == 0)
        return true;
    written_ += size;
    return output_->Write(data, size);
}

bool Unpack29::WriteWindow(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        const std::size_t at = from & kWindowMask;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kWindowSize - at));
        if (!Write(window_.get() + at, size))
            return false;
        from += size;
    }
    return true;
}

UnpackResult Unpack29::Flush() {
    while (flushed_ < pos_) {
        if (pending_.empty()) {
            if (!WriteWindow(flushed_, pos_))
                return UnpackResult::Stopped;
            flushed_ = pos_;
            break;
        }
        const PendingFilter& filter = pending_.front();
        if (filter.start < flushed_)
            return UnpackResult::BadData; // overlaps a block already filtered
        if (filter.start > flushed_) {
            const std::uint64_t to = std::min(filter.start, pos_);
            if (!WriteWindow(flushed_, to))
                return UnpackResult::Stopped;
            flushed_ = to;
            continue;
        }
        if (pos_ - filter.start < filter.length)
            break; // the block is not complete yet
        if (const UnpackResult ran = RunFilters(); ran != UnpackResult::Ok)
            return ran;
    }
    return UnpackResult::Ok;
}

// The filter at the front, and those after it that work on its output.
UnpackResult Unpack29::RunFilters() {
    filterMemory_.resize(kRar3FilterMemory + 8);
    std::uint8_t* memory = filterMemory_.data();
    const std::uint64_t start = pending_.front().start;
    const std::uint32_t length = pending_.front().length;
    for (std::uint32_t i = 0; i < length;) {
        const std::size_t at = (start + i) & kWindowMask;
        const std::size_t size = std::min<std::size_t>(length - i, kWindowSize - at);
        std::memcpy(memory + i, window_.get() + at, size);
        i += static_cast<std::uint32_t>(size);
    }
    std::optional<Rar3FilterOutput> output;
    do {
        const PendingFilter& filter = pending_.front();
        if (output)
            std::memmove(memory, memory + output->offset, output->length);
        Rar3FilterRun run;
        run.type = filter.type;
        std::copy(std::begin(filter.registers), std::end(filter.registers), run.registers);
        run.length = filter.length;
        run.fileOffset = static_cast<std::uint32_t>(start - entryStart_);
        output = RunRar3Filter(run, memory);
        if (!output)
            return UnpackResult::BadData;
        pending_.pop_front();
    } while (!pending_.empty() && pending_.front().start == start &&
             pending_.front().length == output->length);
    flushed_ = start + length;
    if (!Write(memory + output->offset, output->length))
        return UnpackResult::Stopped;
    return UnpackResult::Ok;
}

} // namespace

std::unique_ptr<Unpacker> MakeUnpack29(std::uint64_t dictionarySize) {
    return std::make_unique<Unpack29>(dictionarySize > kWindowSize);
}

} // namespace unrar
