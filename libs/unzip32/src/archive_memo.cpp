/*
 * Keeps one process-wide archive state reached through Instance: Open reuses the kept directory or
 * drops everything and rereads it, and KeepWalk stores a list walk.
 */
#include "archive_memo.h"

namespace unzip32 {

ArchiveMemo& ArchiveMemo::Instance() {
    static ArchiveMemo memo;
    return memo;
}

void ArchiveMemo::Open(const std::string& path, bool fresh, ArchiveBytes& archive) {
    twlib::FileIdentity identity;
    const bool known = twlib::FileIdentity::Of(path, identity);
    if (!fresh && read_ && known && known_ && path == path_ && identity == identity_)
        return;
    Drop();
    identity_ = identity;
    path_ = path;
    directory_ = ReadCentralDirectory(archive);
    read_ = true;
    // Reuse needs a stat identity and a single-file archive; numbered sets, spanned disks or a
    // missing part force the next Open to read again.
    known_ =
        known && !archive.NumberedSet() && !archive.NumbersDisks() && archive.MissingPart().empty();
}

void ArchiveMemo::KeepWalk(std::vector<EntryInfo> entries) {
    walk_ = std::move(entries);
    // Tied to known_, so a walk of an archive that cannot be recognised again is never handed out.
    walked_ = known_;
}

void ArchiveMemo::Drop() {
    known_ = false;
    path_.clear();
    read_ = false;
    directory_ = CentralDirectory();
    walk_ = std::vector<EntryInfo>();
    walked_ = false;
}

} // namespace unzip32
