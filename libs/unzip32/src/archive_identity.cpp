/*
 * Describes the regular file a path names by device, inode, size and modification time in
 * nanoseconds; a failed stat or any other file type gives false and leaves the identity untouched.
 */
#include "archive_identity.h"

#include <sys/stat.h>

namespace unzip32 {

bool ArchiveIdentity::Of(const std::string& path, ArchiveIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace unzip32
