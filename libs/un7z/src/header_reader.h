#pragma once

#include <cstddef>
#include <cstdint>

namespace un7z {

// Reads the header's fields from a block in memory. A read past the end, or a number that
// does not fit where it goes, makes it fail for good: every later read gives 0, so a parser
// checks Failed() where a count is about to be trusted.
class HeaderReader {
public:
    HeaderReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte();
    // The format's variable-length number: the first byte's leading ones count the bytes after.
    std::uint64_t Number();
    // A number that counts items still to come in the header, each taking at least
    // `bitsPerItem` bits: more than what is left cannot be true, and believing it would
    // allocate without limit.
    std::size_t Count(std::size_t bitsPerItem);
    std::uint32_t UInt32();
    std::uint64_t UInt64();
    const std::uint8_t* Bytes(std::size_t count);
    void Skip(std::uint64_t count);

    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    std::size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace un7z
