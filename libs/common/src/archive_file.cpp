#include "twlib/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twlib {
namespace {

constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kLargeRead = 16 * 1024;

} // namespace

ArchiveFile::~ArchiveFile() {
    Close();
}

int ArchiveFile::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return EINVAL;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

void ArchiveFile::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    size_ = 0;
    window_.clear();
    windowStart_ = 0;
}

long long ArchiveFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (size >= kLargeRead)
        return ReadFromFile(offset, buffer, size);
    const bool inWindow = offset >= windowStart_ && offset - windowStart_ <= window_.size() &&
                          size <= window_.size() - (offset - windowStart_);
    if (!inWindow) {
        window_.resize(kWindow);
        const long long got = ReadFromFile(offset, window_.data(), kWindow);
        if (got < 0) {
            window_.clear();
            return -1;
        }
        window_.resize(static_cast<std::size_t>(got));
        windowStart_ = offset;
    }
    const std::size_t from = static_cast<std::size_t>(offset - windowStart_);
    const std::size_t count = std::min(size, window_.size() - from);
    std::memcpy(buffer, window_.data() + from, count);
    return static_cast<long long>(count);
}

long long ArchiveFile::ReadFromFile(std::uint64_t offset, void* buffer, std::size_t size) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

} // namespace twlib
