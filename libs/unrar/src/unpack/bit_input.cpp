#include "bit_input.h"

#include <cstring>

namespace unrar {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
// Zero bytes behind the data, so a fill near the end never reads outside the buffer.
constexpr std::size_t kPadding = BitInput::kLookahead;

} // namespace

BitInput::BitInput(PackedInput& input) : input_(input), buffer_(kBlock + kPadding) {}

void BitInput::Refill() {
    if (dataEnd_ != UINT64_MAX) {
        // At the end: keep giving zeros. Rewind into the padding so reads stay in bounds while
        // positions keep counting past the end.
        if (state_.byte + kPadding > end_) {
            const std::size_t moved = state_.byte - (end_ - kPadding);
            consumedBefore_ += moved;
            state_.byte -= moved;
        }
        return;
    }
    const std::size_t keep = end_ > state_.byte ? end_ - state_.byte : 0;
    std::memmove(buffer_.data(), buffer_.data() + state_.byte, keep);
    consumedBefore_ += state_.byte;
    state_.byte = 0;
    end_ = keep;
    while (end_ < kBlock) {
        const std::ptrdiff_t got = input_.Read(buffer_.data() + end_, kBlock - end_);
        if (got <= 0) {
            readFailed_ = got < 0;
            dataEnd_ = consumedBefore_ + end_;
            std::memset(buffer_.data() + end_, 0, kPadding);
            end_ += kPadding;
            return;
        }
        end_ += static_cast<std::size_t>(got);
    }
}

} // namespace unrar
