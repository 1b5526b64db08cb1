#pragma once

#include "unpack/unpacker.h"

#include <algorithm>
#include <string>
#include <vector>

namespace unrar::test {

// Packed data from memory, for decoder tests, at most `chunk` bytes a read.
class MemoryInput : public PackedInput {
public:
    explicit MemoryInput(std::vector<std::uint8_t> data, std::size_t chunk = SIZE_MAX)
        : data_(std::move(data)), chunk_(chunk) {}
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, chunk_, data_.size() - pos_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::vector<std::uint8_t> data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

// Collects what a decoder writes.
class StringOutput : public UnpackedOutput {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

} // namespace unrar::test
