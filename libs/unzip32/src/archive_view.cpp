/*
 * Feeds libarchive the archive through read, seek and skip callbacks, writing the directory's byte
 * patches, joined offsets first and then repairs, over each block as it is read. A whole view
 * reads the archive in 64 KiB blocks; a window view stops at the window's end and then serves a
 * made-up end record of 22 bytes, and Size, Seek from the end and Skip all count it. position_ is
 * the only cursor, and the view is handed to the reader as callback data, so it must outlive the
 * reader's use.
 */
#include "archive_view.h"

#include <algorithm>
#include <archive.h>
#include <cerrno>

namespace unzip32 {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

void Put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

} // namespace

ArchiveView::ArchiveView(const ArchiveBytes& archive, const CentralDirectory& directory,
                         const DirectoryWindow& window)
    : archive_(archive), patches_(directory.joinedOffsets), buffer_(kBlockSize), window_(window) {
    patches_.insert(patches_.end(), directory.repairs.begin(), directory.repairs.end());
    if (window_.whole)
        return;
    // Disk numbers and comment length stay zero; entries go in both count fields, then the
    // window's size and start.
    Put32(tail_, 0x06054b50);
    Put16(tail_ + 8, window_.entries);
    Put16(tail_ + 10, window_.entries);
    Put32(tail_ + 12, static_cast<std::uint32_t>(window_.end - window_.start));
    Put32(tail_ + 16, static_cast<std::uint32_t>(window_.start));
}

std::uint64_t ArchiveView::Size() const {
    return window_.whole ? archive_.Size() : window_.end + sizeof tail_;
}

int ArchiveView::OpenIn(archive* reader) {
    if (!archive_.Opened()) {
        // Fails with ENOENT before any callback is set.
        archive_set_error(reader, ENOENT, "cannot open the archive");
        return ARCHIVE_FATAL;
    }
    archive_read_set_callback_data(reader, this);
    archive_read_set_read_callback(reader, &ArchiveView::Read);
    archive_read_set_seek_callback(reader, &ArchiveView::Seek);
    archive_read_set_skip_callback(reader, &ArchiveView::Skip);
    return archive_read_open1(reader);
}

la_ssize_t ArchiveView::Read(archive*, void* self, const void** buffer) {
    auto& view = *static_cast<ArchiveView*>(self);
    // A position inside the last block gets the rest of that block, already patched, with no new
    // read: block 0 to 65536 and position 1000 give 64536 bytes.
    if (view.position_ >= view.bufferStart_ &&
        view.position_ < view.bufferStart_ + view.bufferFilled_) {
        const std::size_t offset = view.position_ - view.bufferStart_;
        *buffer = view.buffer_.data() + offset;
        view.position_ = view.bufferStart_ + view.bufferFilled_;
        return static_cast<la_ssize_t>(view.bufferFilled_ - offset);
    }
    // The offset is clamped to 22, so at or past the record's end 0 bytes come back, which
    // libarchive takes as the end.
    if (!view.window_.whole && view.position_ >= view.window_.end) {
        const std::uint64_t offset =
            std::min<std::uint64_t>(view.position_ - view.window_.end, sizeof view.tail_);
        *buffer = view.tail_ + offset;
        view.position_ = view.window_.end + sizeof view.tail_;
        return static_cast<la_ssize_t>(sizeof view.tail_ - offset);
    }
    // A window view never reads past window_.end, so the real directory beyond it and the real end
    // record stay hidden.
    const std::size_t wanted =
        view.window_.whole
            ? view.buffer_.size()
            : std::min<std::uint64_t>(view.buffer_.size(), view.window_.end - view.position_);
    const std::size_t got = view.archive_.ReadUpTo(view.position_, view.buffer_.data(), wanted);
    view.bufferStart_ = view.position_;
    view.bufferFilled_ = got;
    const std::uint64_t start = view.position_;
    const std::uint64_t end = start + got;
    // Only the bytes of a patch inside this block are written, so a patch straddling two blocks
    // gets each half in its own block; later patches overwrite earlier ones.
    for (const auto& patch : view.patches_)
        for (std::uint64_t i = 0; i < 4; ++i)
            if (patch.position + i >= start && patch.position + i < end)
                view.buffer_[patch.position + i - start] = patch.bytes[i];
    view.position_ = end;
    *buffer = view.buffer_.data();
    return static_cast<la_ssize_t>(got);
}

la_int64_t ArchiveView::Seek(archive*, void* self, la_int64_t offset, int whence) {
    auto& view = *static_cast<ArchiveView*>(self);
    // SEEK_END counts from Size(), the made-up record included; a position past the end is allowed
    // and its next Read returns 0.
    const la_int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<la_int64_t>(view.position_)
                                                 : static_cast<la_int64_t>(view.Size());
    if (base + offset < 0)
        return ARCHIVE_FATAL;
    view.position_ = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(view.position_);
}

la_int64_t ArchiveView::Skip(archive*, void* self, la_int64_t request) {
    auto& view = *static_cast<ArchiveView*>(self);
    const std::uint64_t size = view.Size();
    const auto remaining =
        static_cast<la_int64_t>(size > view.position_ ? size - view.position_ : 0);
    // Clamped to the bytes left; negative requests skip nothing and report 0.
    const la_int64_t skipped = request < remaining ? request : remaining;
    view.position_ += static_cast<std::uint64_t>(skipped > 0 ? skipped : 0);
    return skipped > 0 ? skipped : 0;
}

} // namespace unzip32
