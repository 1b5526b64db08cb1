/*
 * Converts a udf::Entry into a libarchive archive_entry. The entry is cleared first, so no field
 * from the previously filled entry carries over.
 */
#include "udf_archive_entry.h"

#include <archive_entry.h>

namespace unpack {
namespace {

// File and HardLink both map to a regular file. Special falls through to a FIFO, as would any
// value the switch does not name.
unsigned FileTypeOf(udf::Entry::Type type) {
    switch (type) {
    case udf::Entry::File:
    case udf::Entry::HardLink:
        return AE_IFREG;
    case udf::Entry::Folder:
        return AE_IFDIR;
    case udf::Entry::Symlink:
        return AE_IFLNK;
    case udf::Entry::Special:
        break;
    }
    return AE_IFIFO;
}

} // namespace

void FillArchiveEntry(const udf::Entry& entry, archive_entry* out) {
    archive_entry_clear(out);
    archive_entry_set_pathname_utf8(out, entry.path.c_str());
    archive_entry_set_filetype(out, FileTypeOf(entry.type));
    // The permission bits are set on their own, after the file type, so the two do not overwrite
    // each other.
    archive_entry_set_perm(out, entry.mode);
    archive_entry_set_size(out, static_cast<la_int64_t>(entry.size));
    // When no time is stored, the mtime is left unset rather than set to zero.
    if (entry.modified)
        archive_entry_set_mtime(out, entry.modified->seconds, entry.modified->nanoseconds);
    if (entry.type == udf::Entry::Symlink)
        archive_entry_set_symlink_utf8(out, entry.linkTarget.c_str());
    if (entry.type == udf::Entry::HardLink)
        archive_entry_set_hardlink_utf8(out, entry.linkTarget.c_str());
}

} // namespace unpack
