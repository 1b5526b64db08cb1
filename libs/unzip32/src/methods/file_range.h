#pragma once

#include "byte_source.h"

#include <cstdint>

namespace unzip32 {
class ArchiveBytes;
}

namespace unzip32::methods {

// Reads up to `size` bytes at `offset` of the open file `fd`: fewer only where the file ends
// (or cannot be read).
std::size_t ReadUpTo(int fd, std::uint64_t offset, void* buffer, std::size_t size);
// Reads `size` bytes at `offset` of the open file `fd`; false when fewer were there.
bool ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// The bytes of one entry's data in the archive, and not one byte more.
class FileRange final : public ByteSource {
public:
    FileRange(const ArchiveBytes& archive, std::uint64_t offset, std::uint64_t length)
        : archive_(archive), next_(offset), left_(length) {}
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override;
    // Whether the archive ended before the range did.
    bool Truncated() const { return truncated_; }

private:
    const ArchiveBytes& archive_;
    std::uint64_t next_;
    std::uint64_t left_;
    bool truncated_ = false;
};

} // namespace unzip32::methods
