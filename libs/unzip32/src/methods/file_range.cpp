#include "file_range.h"

#include "archive_bytes.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace unzip32::methods {

// Positioned reads: the descriptor is shared by every reader of the archive, and a read needs no
// seek before it.
std::size_t ReadUpTo(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t part = pread(fd, bytes + got, size - got, static_cast<off_t>(offset + got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    return got;
}

bool ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    return ReadUpTo(fd, offset, buffer, size) == size;
}

std::size_t FileRange::Read(unsigned char* buffer, std::size_t capacity) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
    if (wanted == 0)
        return 0;
    const std::size_t got = archive_.ReadUpTo(next_, buffer, wanted);
    if (got < wanted) {
        truncated_ = true;
        left_ = 0;
    } else {
        left_ -= got;
    }
    next_ += got;
    return got;
}

} // namespace unzip32::methods
