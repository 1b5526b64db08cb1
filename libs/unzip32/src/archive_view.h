#pragma once

#include "archive_bytes.h"
#include "central_directory.h"

#include <archive.h>
#include <cstdint>
#include <vector>

namespace unzip32 {

// The archive file as libarchive reads it, with the bytes the directory patches (an archive
// split over disks read as one, entries libarchive would refuse or hand out without data). Shown
// a window of the directory, it is the archive up to the window's end, then an end record that
// declares the window as the whole directory.
class ArchiveView {
public:
    ArchiveView(const ArchiveBytes& archive, const CentralDirectory& directory,
                const DirectoryWindow& window);
    ArchiveView(const ArchiveView&) = delete;
    ArchiveView& operator=(const ArchiveView&) = delete;

    // Opens `reader` on the view; an ARCHIVE_ result.
    int OpenIn(archive* reader);
    // The archive's bytes as they are, for reading at fixed offsets.
    const ArchiveBytes& Archive() const { return archive_; }

private:
    static la_ssize_t Read(archive* reader, void* self, const void** buffer);
    static la_int64_t Seek(archive* reader, void* self, la_int64_t offset, int whence);
    static la_int64_t Skip(archive* reader, void* self, la_int64_t request);
    std::uint64_t Size() const;

    const ArchiveBytes& archive_;
    std::uint64_t position_ = 0;
    std::vector<BytePatch> patches_;
    std::vector<unsigned char> buffer_;
    // Where the bytes in buffer_ came from: a header walk seeks from one header to the next,
    // mostly within the block it read last.
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferFilled_ = 0;
    DirectoryWindow window_;
    // The end record that follows a window.
    unsigned char tail_[22] = {};
};

} // namespace unzip32
