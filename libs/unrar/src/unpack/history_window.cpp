#include "history_window.h"

#include <algorithm>

namespace unrar {

HistoryWindow::HistoryWindow(std::size_t size)
    : data_(twlib::MakeZeroedBytes(size)), size_(size), mask_(size - 1) {}

void HistoryWindow::StartEntry(UnpackedOutput& output, std::uint64_t unpackedSize, bool solid) {
    if (!solid)
        pos_ = 0;
    output_ = &output;
    entryStart_ = pos_;
    flushed_ = pos_;
    entrySize_ = unpackedSize;
}

void HistoryWindow::CopyFromBeforeStart(std::uint32_t distance, std::uint32_t length) {
    for (; length > 0; --length, ++pos_)
        data_[pos_ & mask_] =
            distance == 0 || distance > pos_ ? 0 : data_[(pos_ - distance) & mask_];
}

void HistoryWindow::CopyAcrossTheEnd(std::uint32_t distance, std::uint32_t length) {
    for (; length > 0; --length, ++pos_)
        data_[pos_ & mask_] = data_[(pos_ - distance) & mask_];
}

bool HistoryWindow::Flush() {
    const std::uint64_t entryEnd =
        entrySize_ > UINT64_MAX - entryStart_ ? UINT64_MAX : entryStart_ + entrySize_;
    const std::uint64_t end = std::min(pos_, entryEnd);
    while (flushed_ < end) {
        const std::size_t offset = flushed_ & mask_;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - flushed_, size_ - offset));
        if (!output_->Write(data_.get() + offset, count))
            return false;
        flushed_ += count;
    }
    flushed_ = std::max(flushed_, pos_);
    return true;
}

} // namespace unrar
