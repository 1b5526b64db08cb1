#include "inflate_decoder.h"

#include <isa-l/igzip_lib.h>

namespace unzip32::methods {
namespace {

constexpr std::size_t kInputSize = 128 * 1024;
constexpr std::size_t kOutputSize = 256 * 1024;

const char* Problem(int result) {
    switch (result) {
    case ISAL_INVALID_BLOCK:
        return "invalid deflate block";
    case ISAL_INVALID_SYMBOL:
        return "invalid deflate code";
    case ISAL_INVALID_LOOKBACK:
        return "invalid deflate distance";
    default:
        return "damaged deflate data";
    }
}

// The buffers of the decoder before, for the next: an archive of small entries would otherwise
// allocate and give back half a MiB for each of them.
struct SpareBuffers {
    std::unique_ptr<inflate_state> state;
    std::unique_ptr<unsigned char[]> in;
    std::unique_ptr<unsigned char[]> out;
};
thread_local SpareBuffers spare;

} // namespace

// Neither buffer is cleared: the decoder writes before it reads, and an entry of a few bytes
// must not pay for clearing buffers sized for large ones.
InflateDecoder::InflateDecoder(ByteSource& input) : input_(input) {
    if (spare.state != nullptr) {
        state_ = std::move(spare.state);
        in_ = std::move(spare.in);
        out_ = std::move(spare.out);
    } else {
        state_.reset(new inflate_state);
        in_.reset(new unsigned char[kInputSize]);
        out_.reset(new unsigned char[kOutputSize]);
    }
    isal_inflate_init(state_.get());
    state_->avail_in = 0;
}

InflateDecoder::~InflateDecoder() {
    if (spare.state != nullptr)
        return;
    spare.state = std::move(state_);
    spare.in = std::move(in_);
    spare.out = std::move(out_);
}

bool InflateDecoder::Refill() {
    if (state_->avail_in > 0 || inputEnded_)
        return false;
    const std::size_t got = input_.Read(in_.get(), kInputSize);
    inputEnded_ = got == 0;
    anyInput_ = anyInput_ || got > 0;
    state_->next_in = in_.get();
    state_->avail_in = static_cast<std::uint32_t>(got);
    return got > 0;
}

MethodDecoder::Status InflateDecoder::Next(const unsigned char*& data, std::size_t& size) {
    data = out_.get();
    size = 0;
    if (finished_)
        return Status::End;
    state_->next_out = out_.get();
    state_->avail_out = static_cast<std::uint32_t>(kOutputSize);
    for (;;) {
        const bool refilled = Refill();
        // An empty file stored as Deflate without even an empty block: libarchive reads it as
        // empty, and so do we (the declared size and CRC are still checked).
        if (!anyInput_ && inputEnded_) {
            finished_ = true;
            return Status::End;
        }
        const std::uint32_t inBefore = state_->avail_in;
        const std::uint32_t outBefore = state_->avail_out;
        const int result = isal_inflate(state_.get());
        size = kOutputSize - state_->avail_out;
        if (result < 0)
            return Fail(Problem(result));
        if (state_->block_state == ISAL_BLOCK_FINISH) {
            finished_ = true;
            // The last piece first; End on the next call.
            return size > 0 ? Status::Data : Status::End;
        }
        if (state_->avail_out == 0)
            return Status::Data;
        // The inflater stops early only for want of input: with none left, the stream is cut.
        const bool moved =
            refilled || state_->avail_in != inBefore || state_->avail_out != outBefore;
        if (!moved && inputEnded_)
            return Fail("compressed data ends early");
        if (!moved)
            return Fail(Problem(result));
    }
}

} // namespace unzip32::methods
