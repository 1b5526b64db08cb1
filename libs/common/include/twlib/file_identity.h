#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace twlib {

// Which file a path names and how it stood: what one call keeps for the next holds only while
// this stays the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;

    // False when the path names no regular file.
    static bool Of(const std::string& path, FileIdentity& identity);
};

} // namespace twlib
