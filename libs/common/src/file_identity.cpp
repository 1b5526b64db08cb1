/*
 * Fills a FileIdentity from stat, which follows links, and fails for anything but a regular file.
 */
#include "twlib/file_identity.h"

#include <sys/stat.h>

namespace twlib {

bool FileIdentity::Of(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    identity.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace twlib
