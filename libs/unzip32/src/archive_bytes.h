#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unzip32 {

// The bytes of an archive as one stream, read at fixed offsets: one file, or the parts of a
// split archive joined in order. "a.zip.001" brings "a.zip.002", "a.zip.003" ... behind it; an
// "a.zip" whose end record counts disks is the last of "a.z01", "a.z02" ..., which number their
// offsets each from their own start.
class ArchiveBytes {
public:
    explicit ArchiveBytes(const std::string& path);
    ~ArchiveBytes();
    ArchiveBytes(const ArchiveBytes&) = delete;
    ArchiveBytes& operator=(const ArchiveBytes&) = delete;

    // Whether the file named could be opened; a missing later part is `MissingPart`.
    bool Opened() const { return !parts_.empty(); }
    std::uint64_t Size() const;
    // Fewer bytes than asked for only where the stream ends or cannot be read. Small reads come
    // from a window read ahead: the headers and data of small entries lie next to each other.
    std::size_t ReadUpTo(std::uint64_t offset, void* buffer, std::size_t size) const;
    bool ReadFully(std::uint64_t offset, void* buffer, std::size_t size) const;

    // Puts the parts "a.z01" to the one before the named "a.zip" in front of it, for an archive
    // of `disks` disks. False when that is not a name of such parts or one of them is missing.
    bool SpanDisks(std::uint32_t disks);
    // Where `offset` of disk `disk` lies in the stream: offsets of the joined parts of a
    // "a.zip.001" set, or of a single file, are the stream's own already.
    std::uint64_t Joined(std::uint32_t disk, std::uint64_t offset) const;
    bool NumbersDisks() const { return numbersDisks_; }
    // The file name of the first part that is missing, or empty.
    const std::string& MissingPart() const { return missing_; }
    // For a "a.zip.001" set: the name of the part after the last one there, and whether the
    // first begins as a ZIP archive does.
    bool NumberedSet() const { return !partAfterLast_.empty(); }
    const std::string& PartAfterLast() const { return partAfterLast_; }
    bool BeginsLikeZip() const;

private:
    struct Part {
        int fd;
        std::uint64_t start;
        std::uint64_t size;
    };
    bool Add(const std::string& path);
    void AddNumberedParts(const std::string& path);
    std::size_t ReadParts(std::uint64_t offset, unsigned char* bytes, std::size_t size) const;

    std::string path_;
    std::vector<Part> parts_;
    bool numbersDisks_ = false;
    std::string missing_;
    std::string partAfterLast_;
    mutable std::unique_ptr<unsigned char[]> window_;
    mutable std::uint64_t windowStart_ = 0;
    mutable std::size_t windowFilled_ = 0;
};

} // namespace unzip32
