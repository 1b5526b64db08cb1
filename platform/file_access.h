#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Why the file cannot be opened for reading, in the system's words ("File name too long");
// empty when it can.
std::string CannotReadReason(const std::string& path);
// Creates the folder (one level) unless it is there, and says why it is no folder to write
// into, in the system's words ("Not a directory"); empty when it is one.
std::string CannotMakeFolderReason(const std::string& path);

// The first `count` bytes of a regular file, fewer when it is shorter; empty when it cannot be
// read.
std::string ReadFileStart(const std::string& path, std::size_t count);
// Creates the folder with every folder above it that is missing; true when it is a folder.
bool MakeFolders(const std::string& path);
// A directory, or a link to one.
bool IsDirectory(const std::string& path);
// The path with every link and "." or ".." resolved; empty when it cannot be.
std::string CanonicalPath(const std::string& path);

// Which file a path names and how it stood: what was learnt of it holds while this stays the same.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// Empty when the path names no regular file.
std::optional<FileStamp> StampOf(const std::string& path);

struct FolderEntry {
    std::string name;
    bool folder = false; // a directory, or a link to one
};
// The folder's entries other than "." and "..", in the file system's order, until `stop`;
// nothing when it cannot be read.
std::vector<FolderEntry> ReadFolder(const std::string& path, const std::atomic<bool>& stop);

} // namespace platform
