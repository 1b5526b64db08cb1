#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace twlib {

// One archive file opened for reading at explicit offsets.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // 0, or the reason it could not be opened: open's errno, EINVAL for anything not a file.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }
    // Reads up to `size` bytes at `offset`; returns the count (short only at the end) or -1.
    // Small reads come from a window read ahead: headers and small entries lie side by side,
    // and reading each of them on its own costs a system call per header field.
    long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    long long ReadFromFile(std::uint64_t offset, void* buffer, std::size_t size) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    mutable std::vector<char> window_;
    mutable std::uint64_t windowStart_ = 0;
};

} // namespace twlib
