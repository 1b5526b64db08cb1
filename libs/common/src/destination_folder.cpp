#include "twlib/destination_folder.h"

#include "twlib/safe_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace twlib {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Enough for archives that interleave a few folders, few enough for any descriptor limit.
constexpr std::size_t kOpenFoldersKept = 64;

std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const auto& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

std::string TempNameFor(const std::string& leaf) {
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return ".tw-" + leaf.substr(0, 200) + "." + suffix;
}

int CreateUniqueTemp(int parent, const std::string& leaf, int& fd, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = TempNameFor(leaf);
        fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd >= 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    name.clear();
    return error;
}

// Before a link is made at leaf: a folder stays, anything else goes when overwriting.
int ClearWayFor(int parent, const std::string& leaf, bool overwrite) {
    struct stat info {};
    if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!overwrite)
        return EEXIST;
    return unlinkat(parent, leaf.c_str(), 0) == 0 ? 0 : errno;
}

int WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Copies beyond this many are refused as the name itself would be: the folder is not a place
// anyone browses any more.
constexpr int kMostCopies = 9999;

// Makes a link at leaf with `make`; when keeping both, at the first free numbered name instead
// of a taken one, each name decided by the link's own creation.
int MakeLinkKeepingBoth(int parent, const std::string& leaf, bool overwrite,
                        std::string* keptBothAs, const std::function<int(const char*)>& make) {
    if (keptBothAs == nullptr || overwrite) {
        int result = ClearWayFor(parent, leaf, overwrite);
        if (result == 0 && make(leaf.c_str()) != 0)
            result = errno;
        return result;
    }
    for (int n = 1; n <= kMostCopies; ++n) {
        *keptBothAs = n == 1 ? leaf : NumberedName(leaf, n);
        if (make(keptBothAs->c_str()) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    *keptBothAs = leaf;
    return EEXIST;
}

// Data that is not zeros ends the look at its first byte. Against a block of zeros memcmp runs
// at about twice the speed of comparing the bytes with their neighbours.
bool AllZeros(const unsigned char* bytes, std::size_t size) {
    alignas(64) static const unsigned char zeros[4096] = {};
    for (std::size_t at = 0; at < size; at += sizeof zeros)
        if (std::memcmp(bytes + at, zeros, std::min(sizeof zeros, size - at)) != 0)
            return false;
    return true;
}

// Holes are whole blocks; a block size no file system has means none are made.
std::size_t HoleBlockSize(int folderFd) {
    struct stat info {};
    if (fstat(folderFd, &info) != 0)
        return 0;
    const auto size = static_cast<std::size_t>(info.st_blksize);
    const bool plausible =
        size >= 512 && size <= (std::size_t{1} << 20) && (size & (size - 1)) == 0;
    return plausible ? size : 0;
}

} // namespace

std::string NumberedName(const std::string& leaf, int n) {
    const auto dot = leaf.rfind('.');
    const auto stemEnd = dot == std::string::npos || dot == 0 ? leaf.size() : dot;
    return leaf.substr(0, stemEnd) + " (" + std::to_string(n) + ")" + leaf.substr(stemEnd);
}

std::string WithLeaf(std::string_view relPath, const std::string& leaf) {
    const auto slash = relPath.rfind('/');
    return slash == std::string_view::npos ? leaf
                                           : std::string(relPath.substr(0, slash + 1)) + leaf;
}

DestinationFolder::DestinationFolder(const std::string& path) {
    rootFd_ = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0)
        openError_ = errno;
    else
        blockSize_ = HoleBlockSize(rootFd_);
}

OpenFolder::~OpenFolder() {
    close(fd);
}

void DestinationFolder::CloseOpenFolders() const {
    openFolders_.clear();
}

DestinationFolder::~DestinationFolder() {
    CloseOpenFolders();
    if (rootFd_ >= 0)
        close(rootFd_);
}

int DestinationFolder::OpenParent(std::string_view relPath, bool create, int& parentFd,
                                  std::string& leaf,
                                  std::shared_ptr<const OpenFolder>* held) const {
    if (rootFd_ < 0)
        return openError_;
    // A path without empty parts, as SafeRelativePath makes them, names its folder as it is.
    const bool plain = !relPath.empty() && relPath.front() != '/' && relPath.back() != '/' &&
                       relPath.find("//") == std::string_view::npos;
    if (plain) {
        const auto slash = relPath.rfind('/');
        const std::string_view parentPath =
            slash == std::string_view::npos ? std::string_view() : relPath.substr(0, slash);
        if (const auto open = openFolders_.find(parentPath); open != openFolders_.end()) {
            leaf.assign(slash == std::string_view::npos ? relPath : relPath.substr(slash + 1));
            parentFd = open->second->fd;
            if (held != nullptr)
                *held = open->second;
            return 0;
        }
    }
    auto parts = Split(relPath);
    if (parts.empty())
        return EINVAL;
    leaf = parts.back();
    parts.pop_back();
    const std::string parentPath = Joined(parts);
    if (const auto open = openFolders_.find(parentPath); open != openFolders_.end()) {
        parentFd = open->second->fd;
        if (held != nullptr)
            *held = open->second;
        return 0;
    }
    int fd = dup(rootFd_);
    if (fd < 0)
        return errno;
    for (const auto& part : parts) {
        int next = openat(fd, part.c_str(), kDirFlags);
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                close(fd);
                return error;
            }
            next = openat(fd, part.c_str(), kDirFlags);
        }
        const int error = errno;
        close(fd);
        if (next < 0)
            return error == ELOOP ? ENOTDIR : error;
        fd = next;
    }
    if (openFolders_.size() >= kOpenFoldersKept)
        CloseOpenFolders();
    auto folder = std::make_shared<const OpenFolder>(fd);
    if (held != nullptr)
        *held = folder;
    openFolders_.emplace(parentPath, std::move(folder));
    parentFd = fd;
    return 0;
}

int DestinationFolder::MakeFolders(std::string_view relPath) {
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, true, parent, leaf))
        return error;
    int result = 0;
    if (mkdirat(parent, leaf.c_str(), 0777) != 0) {
        struct stat info {};
        if (errno != EEXIST || fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            result = errno == EEXIST ? ENOTDIR : errno;
    }
    return result;
}

std::vector<std::string> DestinationFolder::MissingFoldersAbove(std::string_view relPath) const {
    std::vector<std::string> missing;
    for (auto slash = relPath.find('/'); slash != std::string_view::npos;
         slash = relPath.find('/', slash + 1))
        if (!missing.empty() || !Exists(relPath.substr(0, slash)))
            missing.emplace_back(relPath.substr(0, slash));
    return missing;
}

int DestinationFolder::RemoveEmptyFolder(std::string_view relPath) {
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, false, parent, leaf))
        return error;
    return unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool DestinationFolder::Exists(std::string_view relPath) const {
    return ModificationTime(relPath) != -1;
}

std::time_t DestinationFolder::ModificationTime(std::string_view relPath) const {
    int parent = -1;
    std::string leaf;
    if (OpenParent(relPath, false, parent, leaf) != 0)
        return -1;
    struct stat info {};
    return fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mtime : -1;
}

int DestinationFolder::BeginFile(std::string_view relPath, bool overwrite, OutputFile& out) {
    out.Discard();
    int parent = -1;
    std::string leaf;
    // The file may outlive the folders kept open: it holds its folder itself.
    if (const int error = OpenParent(relPath, true, parent, leaf, &out.parent_))
        return error;
    out.parentFd_ = parent;
    out.leaf_ = leaf;
    out.overwrite_ = overwrite;
    out.blockSize_ = blockSize_;
    out.fd_ = openat(parent, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (out.fd_ >= 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        const int error = errno;
        out.Discard();
        return error;
    }
    // Without nameless files a killed run leaves this temporary behind, to be removed by hand:
    // random and created exclusively, its name is never mistaken for a later run's temporary.
    const int error = CreateUniqueTemp(parent, leaf, out.fd_, out.tempName_);
    if (error)
        out.Discard();
    return error;
}

int DestinationFolder::WriteNewFile(std::string_view relPath, const void* data, std::size_t size,
                                    FileTime modificationTime, std::string& leaf,
                                    WriteStep& failedAt) {
    failedAt = WriteStep::Begin;
    int parent = -1;
    if (const int error = OpenParent(relPath, true, parent, leaf))
        return error;
    const int fd =
        openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    failedAt = WriteStep::Write;
    int error = WriteAllAt(fd, 0, data, size);
    if (error == 0 && modificationTime.seconds != -1) {
        const timespec times[2] = {{0, UTIME_NOW},
                                   {modificationTime.seconds, modificationTime.nanoseconds}};
        futimens(fd, times);
    }
    if (close(fd) != 0 && error == 0) {
        failedAt = WriteStep::Commit;
        error = errno;
    }
    if (error != 0)
        unlinkat(parent, leaf.c_str(), 0);
    return error;
}

int DestinationFolder::BeginNamelessFile(OutputFile& out) {
    out.Discard();
    if (rootFd_ < 0)
        return openError_;
    out.blockSize_ = blockSize_;
    out.fd_ = openat(rootFd_, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    return out.fd_ >= 0 ? 0 : errno;
}

int DestinationFolder::PlaceFile(std::string_view relPath, bool overwrite, OutputFile& out) {
    if (out.fd_ < 0 || !out.tempName_.empty())
        return EBADF;
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, true, parent, leaf, &out.parent_))
        return error;
    // A file cannot be linked into another file system: said now, before anything depends on it.
    struct stat file {};
    struct stat folder {};
    if (fstat(out.fd_, &file) != 0 || fstat(parent, &folder) != 0)
        return errno;
    if (file.st_dev != folder.st_dev)
        return EXDEV;
    out.parentFd_ = parent;
    out.leaf_ = leaf;
    out.overwrite_ = overwrite;
    return 0;
}

bool DestinationFolder::TargetStaysPhysicallyInside(std::string_view relPath,
                                                    std::string_view target) const {
    // Lexical ".." is only sound over real folders: every part a ".." steps back over must be a
    // folder that exists now (folders are never replaced by links later).
    auto resolved = Split(relPath);
    resolved.pop_back();
    for (const auto& part : Split(std::string(target))) {
        if (part == ".") {
            continue;
        }
        if (part != "..") {
            resolved.push_back(part);
            continue;
        }
        const std::string prefix = Joined(resolved);
        int parent = -1;
        std::string leaf;
        if (prefix.empty() || OpenParent(prefix, false, parent, leaf) != 0)
            return false;
        struct stat info {};
        if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            return false;
        resolved.pop_back();
    }
    return true;
}

int DestinationFolder::CreateSymlink(std::string_view relPath, std::string_view target,
                                     bool overwrite, std::string* keptBothAs) {
    std::string normalisedTarget(target);
    for (auto& c : normalisedTarget)
        if (c == '\\')
            c = '/';
    if (!LinkTargetStaysInside(relPath, normalisedTarget) ||
        !TargetStaysPhysicallyInside(relPath, normalisedTarget))
        return EPERM;
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, true, parent, leaf))
        return error;
    return MakeLinkKeepingBoth(parent, leaf, overwrite, keptBothAs, [&](const char* name) {
        return symlinkat(normalisedTarget.c_str(), parent, name);
    });
}

int DestinationFolder::OpenForReading(std::string_view relPath) const {
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, false, parent, leaf))
        return -error;
    const int fd = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -(errno == ELOOP ? EPERM : errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -EPERM;
    }
    return fd;
}

int DestinationFolder::CreateHardLink(std::string_view relPath, std::string_view existingPath,
                                      bool overwrite, std::string* keptBothAs) {
    int existingParent = -1;
    std::string existingLeaf;
    if (const int error = OpenParent(existingPath, false, existingParent, existingLeaf))
        return error;
    struct stat existing {};
    if (fstatat(existingParent, existingLeaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(existing.st_mode))
        return EPERM;
    // Opening the second folder may close the folders kept open, the first among them.
    const int existingFolder = dup(existingParent);
    if (existingFolder < 0)
        return errno;
    int parent = -1;
    std::string leaf;
    int result = OpenParent(relPath, true, parent, leaf);
    if (result == 0) {
        // Without AT_SYMLINK_FOLLOW linkat links the entry itself, never what a link names.
        result = MakeLinkKeepingBoth(parent, leaf, overwrite, keptBothAs, [&](const char* name) {
            return linkat(existingFolder, existingLeaf.c_str(), parent, name, 0);
        });
    }
    close(existingFolder);
    return result;
}

int DestinationFolder::SetModificationTime(std::string_view relPath, std::time_t seconds,
                                           long nanoseconds) {
    int parent = -1;
    std::string leaf;
    if (const int error = OpenParent(relPath, false, parent, leaf))
        return error;
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    return utimensat(parent, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

OutputFile::~OutputFile() {
    Discard();
}

int OutputFile::Write(const void* data, std::size_t size) {
    const int error = WriteAt(position_, data, size);
    if (error == 0)
        position_ += size;
    return error;
}

int OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Bytes before `unwritten` are written or left as a hole; `at` is a block's start.
    const std::size_t block = blockSize_;
    std::size_t unwritten = 0;
    std::size_t at = block == 0 ? size : (block - offset % block) % block;
    while (block > 0 && at <= size && size - at >= block) {
        // Below the file's end a block may hold data already: only zeros past it are holes.
        if (offset + at < sizeOnDisk_ || !AllZeros(bytes + at, block)) {
            at += block;
            continue;
        }
        std::size_t runEnd = at + block;
        while (size - runEnd >= block && AllZeros(bytes + runEnd, block))
            runEnd += block;
        if (const int error = WriteWhole(offset + unwritten, bytes + unwritten, at - unwritten))
            return error;
        unwritten = runEnd;
        at = runEnd;
    }
    if (const int error = WriteWhole(offset + unwritten, bytes + unwritten, size - unwritten))
        return error;
    end_ = std::max(end_, offset + size);
    return 0;
}

int OutputFile::WriteWhole(std::uint64_t offset, const unsigned char* bytes, std::size_t size) {
    if (size == 0)
        return 0;
    // Counted before the write: should it fail in the middle, zeros must still never be left as
    // holes over what a part of it wrote.
    sizeOnDisk_ = std::max(sizeOnDisk_, offset + size);
    return WriteAllAt(fd_, offset, bytes, size);
}

int OutputFile::ExtendTo(std::uint64_t size) {
    end_ = std::max(end_, size);
    return SettleSize();
}

int OutputFile::SettleSize() {
    if (end_ <= sizeOnDisk_)
        return 0;
    if (ftruncate(fd_, static_cast<off_t>(end_)) != 0)
        return errno;
    sizeOnDisk_ = end_;
    return 0;
}

int OutputFile::MakeExecutable() {
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        return errno;
    const mode_t readable = info.st_mode & 0444;
    return fchmod(fd_, (info.st_mode & 0777) | (readable >> 2)) == 0 ? 0 : errno;
}

int OutputFile::LinkAnonymousFile() {
    // Linking the descriptor itself needs a privilege most users lack; the /proc path does not.
    static std::atomic<bool> emptyPathAllowed{true};
    auto linkAs = [&](const char* name) {
        if (emptyPathAllowed) {
            if (linkat(fd_, "", parentFd_, name, AT_EMPTY_PATH) == 0)
                return 0;
            if (errno != ENOENT)
                return errno;
            emptyPathAllowed = false;
        }
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
        return linkat(AT_FDCWD, procPath, parentFd_, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    const int error = linkAs(leaf_.c_str());
    if (error != EEXIST || !overwrite_)
        return error;
    // A link never replaces a name: give the file a reserved name, then rename it over.
    std::string temp;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = TempNameFor(leaf_);
        const int tempError = linkAs(temp.c_str());
        if (tempError == EEXIST)
            continue;
        if (tempError)
            return tempError;
        if (renameat(parentFd_, temp.c_str(), parentFd_, leaf_.c_str()) == 0)
            return 0;
        const int renameError = errno;
        unlinkat(parentFd_, temp.c_str(), 0);
        return renameError;
    }
    return EEXIST;
}

int OutputFile::Commit(std::time_t modificationTime, long nanoseconds) {
    if (fd_ < 0)
        return EBADF;
    if (const int error = SettleSize())
        return error;
    if (modificationTime != -1) {
        const timespec times[2] = {{0, UTIME_NOW}, {modificationTime, nanoseconds}};
        futimens(fd_, times);
    }
    int result = 0;
    if (tempName_.empty())
        result = LinkAnonymousFile();
    else if (overwrite_)
        result = renameat(parentFd_, tempName_.c_str(), parentFd_, leaf_.c_str()) == 0 ? 0 : errno;
    else
        result = RenameNoReplace(parentFd_, tempName_.c_str(), parentFd_, leaf_.c_str());
    if (result == EEXIST && keepBoth_ && !overwrite_)
        result = TakeFreeName();
    if (result == EEXIST && !overwrite_)
        return result;
    if (close(fd_) != 0 && result == 0) {
        // The data may not all have reached the file: it must not stand under the name.
        result = errno;
        unlinkat(parentFd_, leaf_.c_str(), 0);
    }
    fd_ = -1;
    if (result != 0 && !tempName_.empty())
        unlinkat(parentFd_, tempName_.c_str(), 0);
    parent_.reset();
    parentFd_ = -1;
    tempName_.clear();
    return result;
}

int OutputFile::TakeFreeName() {
    const std::string asked = leaf_;
    for (int n = 2; n <= kMostCopies; ++n) {
        leaf_ = NumberedName(asked, n);
        const int result = tempName_.empty() ? LinkAnonymousFile()
                                             : RenameNoReplace(parentFd_, tempName_.c_str(),
                                                               parentFd_, leaf_.c_str());
        if (result != EEXIST)
            return result;
    }
    leaf_ = asked;
    return EEXIST;
}

void OutputFile::Discard() {
    if (fd_ >= 0)
        close(fd_);
    if (parentFd_ >= 0 && !tempName_.empty())
        unlinkat(parentFd_, tempName_.c_str(), 0);
    parent_.reset();
    fd_ = -1;
    parentFd_ = -1;
    tempName_.clear();
    position_ = 0;
    end_ = 0;
    sizeOnDisk_ = 0;
}

} // namespace twlib
