/*
 * A single process-wide slot, guarded by one mutex, holds at most one open descriptor together
 * with the FileIdentity it was kept for. KeepDecompressed replaces the slot, closing any earlier
 * descriptor. TakeDecompressed empties the slot and passes ownership to the caller, but only when
 * the identity given is equal to the kept one.
 */
#include "stream_cache.h"

#include <mutex>
#include <unistd.h>

namespace unpack {
namespace {

std::mutex cacheMutex;
FileIdentity keptArchive;
int keptFd = -1;

} // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    // All fields must match, the nanoseconds included. A file rewritten in place at the same size
    // but with a new modification time no longer matches.
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

void KeepDecompressed(const FileIdentity& archive, int fd) {
    std::lock_guard lock(cacheMutex);
    if (keptFd >= 0)
        close(keptFd);
    keptArchive = archive;
    keptFd = fd;
}

int TakeDecompressed(const FileIdentity& archive) {
    std::lock_guard lock(cacheMutex);
    // When the identities differ, the descriptor stays in the slot, still owned here, until
    // KeepDecompressed replaces it.
    if (keptFd < 0 || !(keptArchive == archive))
        return -1;
    const int fd = keptFd;
    keptFd = -1;
    return fd;
}

} // namespace unpack
