/*
 * Presents one file, or the parts of a split archive, as a single byte stream read at offsets.
 * Each opened part keeps its descriptor, its start in the joined stream and its size, and parts
 * are appended in stream order, so their starts ascend. SpanDisks may later rebuild the part list
 * with the ".z01" parts in front of the named file, after which Joined turns per-disk offsets into
 * stream offsets. Small reads are served from a mutable read-ahead window; the rest go through
 * ReadParts, which walks the parts from the one holding the offset. The destructor closes the
 * descriptors held.
 */
#include "archive_bytes.h"

#include "methods/file_range.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unzip32 {
namespace {

// Reads smaller than this go through the window; larger ones (a large entry's data) straight
// into the caller's buffer.
constexpr std::size_t kWindowSize = 256 * 1024;
constexpr std::size_t kLargestThroughWindow = 16 * 1024;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Part `number` (from 1) of a set whose first part ends in ".001".
std::string NumberedPart(const std::string& first, unsigned number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03u", number);
    // Drops the trailing ".001" and appends a three-digit number: "a.zip.001" with 12 gives
    // "a.zip.012".
    return first.substr(0, first.size() - 4) + suffix;
}

// Disk `disk` (from 0) of a set whose last part is `last`, "a.zip": "a.z01" for disk 0.
std::string DiskPart(const std::string& last, std::uint32_t disk) {
    // The character third from the end ('z' or 'Z') keeps the parts' case that of the named file:
    // disk 0 of "A.ZIP" is "A.Z01", disk 9 "A.Z10". The name must have at least four characters,
    // which the ".zip" check in SpanDisks ensures.
    const char z = last[last.size() - 3];
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%c%02u", z, static_cast<unsigned>(disk) + 1);
    return last.substr(0, last.size() - 4) + suffix;
}

} // namespace

ArchiveBytes::ArchiveBytes(const std::string& path) : path_(path) {
    if (EndsWith(path, ".001"))
        AddNumberedParts(path);
    else
        Add(path);
}

ArchiveBytes::~ArchiveBytes() {
    for (const Part& part : parts_)
        close(part.fd);
}

bool ArchiveBytes::Add(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Size() before the push is where the earlier parts end: parts of 100 and 50 bytes start at 0
    // and 100.
    parts_.push_back({fd, Size(), static_cast<std::uint64_t>(info.st_size)});
    return true;
}

// Consecutive parts from the first on. A gap is a missing part, told apart from the end of the
// set by a later part that is there.
void ArchiveBytes::AddNumberedParts(const std::string& first) {
    unsigned number = 1;
    // Afterwards `number` is the first part not opened; if ".001" itself fails it stays 1 and
    // nothing is open.
    while (number < 1000 && Add(NumberedPart(first, number)))
        ++number;
    if (number == 1)
        return;
    partAfterLast_ = FileNameOf(NumberedPart(first, number));
    // Only the next number is probed: with .001 and .002 present, .003 absent and .004 present,
    // "a.zip.003" is missing; without .004 the set ends at .002.
    if (number < 999 && Exists(NumberedPart(first, number + 1)))
        missing_ = partAfterLast_;
}

bool ArchiveBytes::BeginsLikeZip() const {
    char start[4];
    return ReadFully(0, start, sizeof start) && start[0] == 'P' && start[1] == 'K' &&
           ((start[2] == 3 && start[3] == 4) || (start[2] == 7 && start[3] == 8) ||
            (start[2] == '0' && start[3] == '0'));
}

bool ArchiveBytes::SpanDisks(std::uint32_t disks) {
    const std::string last = path_;
    const bool named = EndsWith(last, ".zip") || EndsWith(last, ".ZIP");
    // Only a single file named ".zip" or ".ZIP" with 2 to 1000 disks; a numbered set or an already
    // spanned archive gives false.
    if (!named || parts_.size() != 1 || disks < 2 || disks > 1000)
        return false;
    // Every earlier part is checked before parts_ changes, so a missing one leaves the single-file
    // stream intact.
    for (std::uint32_t disk = 0; disk + 1 < disks; ++disk)
        if (!Exists(DiskPart(last, disk))) {
            missing_ = FileNameOf(DiskPart(last, disk));
            return false;
        }
    const Part zip = parts_.front();
    parts_.clear();
    // The window's bytes sit at offsets of the named file alone, which shift once parts go in
    // front.
    windowFilled_ = 0;
    for (std::uint32_t disk = 0; disk + 1 < disks; ++disk)
        if (!Add(DiskPart(last, disk))) {
            missing_ = FileNameOf(DiskPart(last, disk));
            break;
        }
    // The named file's descriptor moves to the end with its new start; parts_ was cleared without
    // closing, so it is held once. If a part fails to open here, missing_ is set and numbersDisks_
    // stays false, so Joined leaves offsets alone.
    parts_.push_back({zip.fd, Size(), zip.size});
    numbersDisks_ = missing_.empty();
    return numbersDisks_;
}

std::uint64_t ArchiveBytes::Size() const {
    return parts_.empty() ? 0 : parts_.back().start + parts_.back().size;
}

// With "a.z01" of 100 bytes before "a.zip", disk 1 offset 10 gives 110; a disk past the parts
// gives the offset unchanged.
std::uint64_t ArchiveBytes::Joined(std::uint32_t disk, std::uint64_t offset) const {
    if (!numbersDisks_ || disk >= parts_.size())
        return offset;
    return parts_[disk].start + offset;
}

std::size_t ArchiveBytes::ReadUpTo(std::uint64_t offset, void* buffer, std::size_t size) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (size == 0 || size > kLargestThroughWindow)
        return ReadParts(offset, bytes, size);
    // A hit needs the whole request inside the filled window; offsets are subtracted only after
    // `offset >= windowStart_` holds, so nothing wraps.
    const bool inWindow = offset >= windowStart_ && offset - windowStart_ < windowFilled_ &&
                          size <= windowFilled_ - (offset - windowStart_);
    if (!inWindow) {
        if (window_ == nullptr)
            window_ = std::make_unique<unsigned char[]>(kWindowSize);
        windowStart_ = offset;
        // The window refills from the requested offset, so reads moving forward reuse it; near the
        // end it fills less than its size.
        windowFilled_ = ReadParts(offset, window_.get(), kWindowSize);
    }
    const std::size_t got =
        offset - windowStart_ < windowFilled_
            ? std::min<std::size_t>(size, windowFilled_ - (offset - windowStart_))
            : 0;
    if (got > 0)
        std::memcpy(bytes, window_.get() + (offset - windowStart_), got);
    return got;
}

std::size_t ArchiveBytes::ReadParts(std::uint64_t offset, unsigned char* bytes,
                                    std::size_t size) const {
    std::size_t got = 0;
    // The first part that ends after the offset, then on through the parts.
    auto part =
        std::upper_bound(parts_.begin(), parts_.end(), offset,
                         [](std::uint64_t at, const Part& p) { return at < p.start + p.size; });
    // Reads from each part in turn until the request is met or a part comes up short.
    for (; part != parts_.end() && got < size; ++part) {
        // Inside the first part this may lie mid-part; in later ones it is 0. Parts 0+100 and
        // 100+50, offset 90, size 30: 10 bytes at 90, then 20 at 0.
        const std::uint64_t at = offset + got - part->start;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - got, part->size - at));
        const std::size_t read = methods::ReadUpTo(part->fd, at, bytes + got, wanted);
        got += read;
        // A short read ends the walk, so what is returned is always a contiguous prefix.
        if (read < wanted)
            break;
    }
    return got;
}

bool ArchiveBytes::ReadFully(std::uint64_t offset, void* buffer, std::size_t size) const {
    return ReadUpTo(offset, buffer, size) == size;
}

} // namespace unzip32
