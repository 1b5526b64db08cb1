#pragma once

#include "twlib/zeroed_bytes.h"
#include "unpacker.h"

#include <cstdint>
#include <cstring>

namespace unrar {

// The decoded history an LZ decoder copies its matches from: a ring buffer of a power of two
// size, handed to the output in large blocks. Bytes decoded past the entry's size (a match
// that runs over the end) stay in the history for a solid successor but are never written.
class HistoryWindow {
public:
    // size is a power of two, larger than twice the longest single match.
    explicit HistoryWindow(std::size_t size);

    // A non-solid entry starts from an empty history.
    void StartEntry(UnpackedOutput& output, std::uint64_t unpackedSize, bool solid);

    void Put(std::uint8_t byte) {
        data_[pos_ & mask_] = byte;
        ++pos_;
    }
    void Copy(std::uint32_t distance, std::uint32_t length) {
        if (distance == 0 || distance > pos_)
            return CopyFromBeforeStart(distance, length);
        const std::size_t to = pos_ & mask_;
        const std::size_t from = (pos_ - distance) & mask_;
        if (to + length > size_ || from + length > size_)
            return CopyAcrossTheEnd(distance, length);
        std::uint8_t* out = data_.get() + to;
        const std::uint8_t* in = data_.get() + from;
        pos_ += length;
        // A distance past the window, which only damaged data has, lands in the ring as its
        // remainder: source and target can overlap whatever the distance says.
        if (from + length <= to || to + length <= from)
            std::memcpy(out, in, length);
        else // byte by byte, as the ring copies: a match may repeat its own start
            for (std::uint32_t i = 0; i < length; ++i)
                out[i] = in[i];
    }

    bool Done() const { return pos_ - entryStart_ >= entrySize_; }
    // Writes out once half the window is pending; false when the output refused.
    bool FlushIfFull() { return pos_ - flushed_ < size_ / 2 || Flush(); }
    bool Flush();

private:
    // Damaged data can point before the history's start: that reads as zeros, never as what an
    // earlier entry left in the buffer.
    void CopyFromBeforeStart(std::uint32_t distance, std::uint32_t length);
    void CopyAcrossTheEnd(std::uint32_t distance, std::uint32_t length);

    twlib::ZeroedBytes data_;
    std::size_t size_;
    std::size_t mask_;
    std::uint64_t pos_ = 0; // bytes decoded since the last non-solid entry
    std::uint64_t flushed_ = 0;
    std::uint64_t entryStart_ = 0;
    std::uint64_t entrySize_ = 0;
    UnpackedOutput* output_ = nullptr;
};

} // namespace unrar
