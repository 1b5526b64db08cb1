#pragma once

#include "methods/byte_source.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tw::test {

// Compressed bytes from memory for the ZIP decoders. The bytes stay the caller's.
class MemoryZipSource final : public unzip32::methods::ByteSource {
public:
    MemoryZipSource(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, size_);
        std::memcpy(buffer, data_, count);
        data_ += count;
        size_ -= count;
        return count;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

} // namespace tw::test
