#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

namespace unpack {

// Which file an archive path named when it was read, to the nanosecond of its last change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The decompressed stream of the archive a listing pass read through whole and found sound, kept
// in memory for the extraction pass that follows: that pass then extracts exactly the bytes that
// were checked, without decompressing them a second time. One stream at a time; a stream larger
// than kLargestKept is not kept.
constexpr off_t kLargestKept = off_t{512} << 20;
// Takes `fd`, a file holding the stream from its start.
void KeepDecompressed(const FileIdentity& archive, int fd);
// The kept stream of this very archive file, handed over once, or -1.
int TakeDecompressed(const FileIdentity& archive);

} // namespace unpack
