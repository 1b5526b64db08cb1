#include "platform/file_exists.h"

#include "platform/path_bytes.h"

#include <cerrno>
#include <sys/stat.h>

bool FileExists(const QString& path) {
    struct stat info {};
    if (lstat(platform::PathBytes(path).c_str(), &info) == 0)
        return true;
    return errno == EACCES;
}
