#pragma once

#include "method_decoder.h"

#include <memory>

namespace unzip32::methods {

// Method 0, Store: the bytes as they are, in large pieces.
class StoredCopy final : public MethodDecoder {
public:
    explicit StoredCopy(ByteSource& input);
    Status Next(const unsigned char*& data, std::size_t& size) override;

private:
    ByteSource& input_;
    std::unique_ptr<unsigned char[]> buffer_;
};

} // namespace unzip32::methods
