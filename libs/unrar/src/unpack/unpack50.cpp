#include "unpack50.h"

#include "bit_input.h"
#include "filters50.h"
#include "tables50.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace unrar {
namespace {

// Decoded bytes go out in chunks of this size. A filter's whole range has to be decoded before
// it can go out, so the window holds a chunk beside the longest filter range.
constexpr std::uint64_t kFlushChunk = kMaxFilter50Length;
constexpr std::uint64_t kMinWindow = 2 * kMaxFilter50Length;
// More filters waiting than this is damage, not a stream any packer writes.
constexpr std::size_t kMaxPendingFilters = 8192;

struct PendingFilter {
    std::uint64_t start = 0; // stream position
    std::uint32_t length = 0;
    Filter50Type type = Filter50Type::Delta;
    unsigned channels = 0;
};

// Match lengths 2 to 4097 from a slot (0 to 43) and its extra bits.
std::uint32_t LengthFromSlot(BitInput& bits, std::uint32_t slot) {
    if (slot < 8)
        return slot + 2;
    const unsigned extra = slot / 4 - 1;
    return 2 + ((4 | (slot & 3)) << extra) + bits.Read(extra);
}

// Up to 40 raw bits.
std::uint64_t ReadWide(BitInput& bits, unsigned count) {
    std::uint64_t value = 0;
    for (; count > 16; count -= 16)
        value = (value << 16) | bits.Read(16);
    return (value << count) | bits.Read(count);
}

class Unpack50 final : public Unpacker {
public:
    Unpack50(std::uint64_t dictionarySize, bool version7)
        : dictionarySize_(dictionarySize), distanceSymbols_(version7 ? 80 : 64) {}

    UnpackResult Unpack(PackedInput& input, UnpackedOutput& output, std::uint64_t unpackedSize,
                        bool solid) override;

private:
    bool AllocateWindow();
    void ResetStream();
    UnpackResult DecodeEntry(BitInput& bits);
    UnpackResult DecodeBlock(BitInput& bits, const Block50Header& block);
    std::uint64_t DecodeDistance(BitInput& bits, std::uint32_t slot);
    UnpackResult CopyMatch(std::uint64_t distance, std::uint32_t length);
    UnpackResult ReadFilter(BitInput& bits);
    UnpackResult Flush();
    UnpackResult WriteWindow(std::uint64_t to);
    UnpackResult ApplyFilter(const PendingFilter& filter);

    const std::uint64_t dictionarySize_;
    const unsigned distanceSymbols_;

    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t windowSize_ = 0;
    std::uint64_t mask_ = 0;

    // Stream positions since the last non-solid entry.
    std::uint64_t pos_ = 0;     // decoded
    std::uint64_t flushed_ = 0; // handed to the output
    std::uint64_t entryStart_ = 0;
    std::uint64_t entryEnd_ = 0;
    bool continuable_ = false; // the previous entry ended cleanly: a solid one may follow

    Codes50 codes_;
    bool haveCodes_ = false;
    std::array<std::uint64_t, 4> distances_{};
    std::uint32_t lastLength_ = 0;

    std::deque<PendingFilter> filters_;
    std::uint64_t filtersEnd_ = 0; // where the last filter's range ends: ranges do not overlap
    std::vector<std::uint8_t> filterData_;
    std::vector<std::uint8_t> deltaOutput_;

    UnpackedOutput* output_ = nullptr;
};

UnpackResult Unpack50::Unpack(PackedInput& input, UnpackedOutput& output,
                              std::uint64_t unpackedSize, bool solid) {
    if (dictionarySize_ > kMaxDictionary50 || !AllocateWindow())
        return UnpackResult::TooLarge;
    if (!solid || !continuable_)
        ResetStream();
    continuable_ = false;
    entryStart_ = pos_;
    entryEnd_ = unpackedSize > UINT64_MAX - pos_ ? UINT64_MAX : pos_ + unpackedSize;
    filters_.clear();
    filtersEnd_ = pos_;
    output_ = &output;
    BitInput bits(input);
    const UnpackResult result = DecodeEntry(bits);
    continuable_ = result == UnpackResult::Ok;
    return result;
}

bool Unpack50::AllocateWindow() {
    if (window_)
        return true;
    // A power of two, so positions wrap with a mask. The pages are not touched before they are
    // written, so a large dictionary costs memory only as far as the data reaches.
    const std::uint64_t size = std::bit_ceil(std::max(dictionarySize_, kMinWindow));
    window_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!window_)
        return false;
    windowSize_ = size;
    mask_ = size - 1;
    return true;
}

void Unpack50::ResetStream() {
    pos_ = 0;
    flushed_ = 0;
    haveCodes_ = false;
    distances_ = {};
    lastLength_ = 0;
}

UnpackResult Unpack50::DecodeEntry(BitInput& bits) {
    bool lastBlock = false;
    while (!lastBlock && pos_ < entryEnd_) {
        Block50Header block;
        if (!ReadBlock50Header(bits, block))
            return bits.Failure();
        if (block.tablesFollow) {
            haveCodes_ = codes_.Read(bits, distanceSymbols_);
            if (!haveCodes_)
                return bits.Failure();
        } else if (!haveCodes_) {
            return UnpackResult::BadData;
        }
        if (const UnpackResult result = DecodeBlock(bits, block); result != UnpackResult::Ok)
            return result;
        lastBlock = block.lastInEntry;
    }
    if (bits.Overrun())
        return bits.Failure();
    if (const UnpackResult result = Flush(); result != UnpackResult::Ok)
        return result;
    // A filter reaching past the end, or a stream that ended before the entry's size.
    if (flushed_ != pos_ || (entryEnd_ != UINT64_MAX && pos_ != entryEnd_))
        return UnpackResult::BadData;
    return UnpackResult::Ok;
}

UnpackResult Unpack50::DecodeBlock(BitInput& bits, const Block50Header& block) {
    std::uint8_t* const window = window_.get();
    std::uint64_t stop = std::min(entryEnd_, flushed_ + kFlushChunk);
    for (;;) {
        if (pos_ >= stop) {
            if (pos_ >= entryEnd_)
                return UnpackResult::Ok;
            // Nothing decoded from beyond the input's end goes out.
            if (bits.Overrun())
                return bits.Failure();
            if (const UnpackResult result = Flush(); result != UnpackResult::Ok)
                return result;
            // Flushing leaves at most one filter's range behind, so the next stop lies ahead.
            stop = std::min(entryEnd_, flushed_ + kFlushChunk);
        }
        if (bits.BitPosition() >= block.lastBit)
            break;
        const std::uint32_t symbol = codes_.main.Decode(bits);
        if (symbol < 256) {
            window[pos_++ & mask_] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == HuffmanDecoder::kInvalid)
            return UnpackResult::BadData;
        UnpackResult result = UnpackResult::Ok;
        if (symbol >= 262) {
            std::uint32_t length = LengthFromSlot(bits, symbol - 262);
            const std::uint32_t slot = codes_.distance.Decode(bits);
            if (slot == HuffmanDecoder::kInvalid)
                return UnpackResult::BadData;
            const std::uint64_t distance = DecodeDistance(bits, slot);
            // Far matches are never short: their lengths are sent reduced.
            length += (distance > 0x100) + (distance > 0x2000) + (distance > 0x40000);
            distances_ = {distance, distances_[0], distances_[1], distances_[2]};
            lastLength_ = length;
            result = CopyMatch(distance, length);
        } else if (symbol == 256) {
            result = ReadFilter(bits);
        } else if (symbol == 257) {
            if (lastLength_ != 0)
                result = CopyMatch(distances_[0], lastLength_);
        } else {
            // 258 to 261: one of the last four distances, moved to the front.
            const std::size_t index = symbol - 258;
            const std::uint64_t distance = distances_[index];
            std::copy_backward(distances_.begin(), distances_.begin() + index,
                               distances_.begin() + index + 1);
            distances_[0] = distance;
            const std::uint32_t slot = codes_.length.Decode(bits);
            if (slot == HuffmanDecoder::kInvalid)
                return UnpackResult::BadData;
            lastLength_ = LengthFromSlot(bits, slot);
            result = CopyMatch(distance, lastLength_);
        }
        if (result != UnpackResult::Ok)
            return result;
    }
    if (bits.BitPosition() > block.endBit || bits.Overrun())
        return bits.Failure();
    bits.AlignToByte();
    return UnpackResult::Ok;
}

std::uint64_t Unpack50::DecodeDistance(BitInput& bits, std::uint32_t slot) {
    if (slot < 4)
        return slot + 1;
    const unsigned extra = slot / 2 - 1;
    std::uint64_t distance = 1 + (std::uint64_t{2 | (slot & 1)} << extra);
    if (extra < 4)
        return distance + bits.Read(extra);
    // The low four bits of long distances have a code of their own.
    if (extra > 4)
        distance += ReadWide(bits, extra - 4) << 4;
    const std::uint32_t low = codes_.align.Decode(bits);
    if (low == HuffmanDecoder::kInvalid)
        return 0;
    return distance + low;
}

UnpackResult Unpack50::CopyMatch(std::uint64_t distance, std::uint32_t length) {
    // Only what was decoded since the stream began and the window still holds.
    if (distance - 1 >= std::min(pos_, windowSize_) || length > entryEnd_ - pos_)
        return UnpackResult::BadData;
    std::uint8_t* const window = window_.get();
    const std::uint64_t to = pos_ & mask_;
    const std::uint64_t from = (pos_ - distance) & mask_;
    pos_ += length;
    // Most matches are short and do not overlap their source: two fixed-size copies that meet
    // or overlap in the middle write exactly the match.
    if (length <= 16 && distance >= length && from < to && to + length <= windowSize_) {
        std::uint8_t* out = window + to;
        const std::uint8_t* in = window + from;
        if (length >= 8) {
            std::memcpy(out, in, 8);
            std::memcpy(out + length - 8, in + length - 8, 8);
        } else if (length >= 4) {
            std::memcpy(out, in, 4);
            std::memcpy(out + length - 4, in + length - 4, 4);
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[length - 1] = in[length - 1];
        }
        return UnpackResult::Ok;
    }
    if (to + length <= windowSize_ && from + length <= windowSize_) {
        // A source behind the target by less than the length repeats what this copy writes.
        if (from > to || distance >= length) {
            std::memmove(window + to, window + from, length);
            return UnpackResult::Ok;
        }
        std::uint8_t* out = window + to;
        const std::uint8_t* in = window + from;
        if (distance >= 8) {
            for (; length >= 8; length -= 8, out += 8, in += 8)
                std::memcpy(out, in, 8);
        }
        while (length-- > 0)
            *out++ = *in++;
        return UnpackResult::Ok;
    }
    for (std::uint64_t i = 0; i < length; ++i)
        window[(to + i) & mask_] = window[(from + i) & mask_];
    return UnpackResult::Ok;
}

UnpackResult Unpack50::ReadFilter(BitInput& bits) {
    // Start (from the current position) and length: one to four bytes each, count first.
    const auto readNumber = [&bits] {
        const unsigned count = bits.Read(2) + 1;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i)
            value |= bits.Read(8) << (8 * i);
        return value;
    };
    PendingFilter filter;
    filter.start = pos_ + readNumber();
    filter.length = readNumber();
    const std::uint32_t type = bits.Read(3);
    if (type > static_cast<std::uint32_t>(Filter50Type::Arm))
        return UnpackResult::BadData;
    filter.type = static_cast<Filter50Type>(type);
    if (filter.type == Filter50Type::Delta)
        filter.channels = bits.Read(5) + 1;
    if (filter.length > kMaxFilter50Length || filter.start < filtersEnd_ ||
        filters_.size() >= kMaxPendingFilters)
        return UnpackResult::BadData;
    if (filter.length == 0)
        return UnpackResult::Ok;
    filters_.push_back(filter);
    filtersEnd_ = filter.start + filter.length;
    return UnpackResult::Ok;
}

// Hands out everything decoded, up to the first filter whose range is not complete yet.
UnpackResult Unpack50::Flush() {
    while (flushed_ < pos_) {
        if (filters_.empty())
            return WriteWindow(pos_);
        const PendingFilter& filter = filters_.front();
        if (filter.start > flushed_) {
            if (const UnpackResult result = WriteWindow(std::min(filter.start, pos_));
                result != UnpackResult::Ok)
                return result;
            continue;
        }
        if (filter.start + filter.length > pos_)
            return UnpackResult::Ok;
        if (const UnpackResult result = ApplyFilter(filter); result != UnpackResult::Ok)
            return result;
        filters_.pop_front();
    }
    return UnpackResult::Ok;
}

UnpackResult Unpack50::WriteWindow(std::uint64_t to) {
    while (flushed_ < to) {
        const std::uint64_t at = flushed_ & mask_;
        const std::uint64_t count = std::min(to - flushed_, windowSize_ - at);
        if (!output_->Write(window_.get() + at, static_cast<std::size_t>(count)))
            return UnpackResult::Stopped;
        flushed_ += count;
    }
    return UnpackResult::Ok;
}

UnpackResult Unpack50::ApplyFilter(const PendingFilter& filter) {
    filterData_.resize(filter.length);
    const std::uint64_t at = filter.start & mask_;
    const std::uint64_t first = std::min<std::uint64_t>(filter.length, windowSize_ - at);
    std::memcpy(filterData_.data(), window_.get() + at, first);
    std::memcpy(filterData_.data() + first, window_.get(), filter.length - first);
    const std::uint64_t fileOffset = filter.start - entryStart_;
    const std::uint8_t* result = filterData_.data();
    switch (filter.type) {
    case Filter50Type::Delta:
        deltaOutput_.resize(filter.length);
        UndoDelta50(filterData_.data(), deltaOutput_.data(), filter.length, filter.channels);
        result = deltaOutput_.data();
        break;
    case Filter50Type::E8:
    case Filter50Type::E8E9:
        UndoE8E9_50(filterData_.data(), filter.length, fileOffset,
                    filter.type == Filter50Type::E8E9);
        break;
    case Filter50Type::Arm:
        UndoArm50(filterData_.data(), filter.length, fileOffset);
        break;
    }
    if (!output_->Write(result, filter.length))
        return UnpackResult::Stopped;
    flushed_ += filter.length;
    return UnpackResult::Ok;
}

} // namespace

std::unique_ptr<Unpacker> MakeUnpack50(std::uint64_t dictionarySize, bool version7) {
    return std::make_unique<Unpack50>(dictionarySize, version7);
}

} // namespace unrar
