#include "platform/file_exists.h"

#include "platform/path_bytes.h"

#include <cerrno>
#include <sys/stat.h>

bool FileExists(const QString& path) {
    return FileExistsAt(platform::PathBytes(path));
}

bool FileExistsAt(const std::string& pathBytes) {
    struct stat info {};
    if (lstat(pathBytes.c_str(), &info) == 0)
        return true;
    return errno == EACCES;
}
