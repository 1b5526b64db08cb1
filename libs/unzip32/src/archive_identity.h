#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace unzip32 {

// Which file an archive path names and how it stood: what one call keeps for the next holds
// only while this stays the same.
struct ArchiveIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const ArchiveIdentity&) const = default;

    // False when the path names no regular file.
    static bool Of(const std::string& path, ArchiveIdentity& identity);
};

} // namespace unzip32
