#include "stored_copy.h"

namespace unzip32::methods {
namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

} // namespace

// Not cleared: every byte handed out was read first.
StoredCopy::StoredCopy(ByteSource& input) : input_(input), buffer_(new unsigned char[kPieceSize]) {}

MethodDecoder::Status StoredCopy::Next(const unsigned char*& data, std::size_t& size) {
    data = buffer_.get();
    size = input_.Read(buffer_.get(), kPieceSize);
    return size > 0 ? Status::Data : Status::End;
}

} // namespace unzip32::methods
