#include "archive_memo.h"

namespace unzip32 {

ArchiveMemo& ArchiveMemo::Instance() {
    static ArchiveMemo memo;
    return memo;
}

void ArchiveMemo::Open(const std::string& path, bool fresh) {
    ArchiveIdentity identity;
    const bool known = ArchiveIdentity::Of(path, identity);
    if (!fresh && archive_ != nullptr && known && known_ && path == path_ && identity == identity_)
        return;
    Drop();
    identity_ = identity;
    path_ = path;
    archive_ = std::make_unique<ArchiveBytes>(path);
    directory_ = ReadCentralDirectory(*archive_);
    known_ = known && !archive_->NumberedSet() && !archive_->NumbersDisks() &&
             archive_->MissingPart().empty();
}

void ArchiveMemo::KeepWalk(std::vector<EntryInfo> entries) {
    walk_ = std::move(entries);
    walked_ = known_;
}

void ArchiveMemo::Drop() {
    known_ = false;
    path_.clear();
    archive_.reset();
    directory_ = CentralDirectory();
    walk_ = std::vector<EntryInfo>();
    walked_ = false;
}

} // namespace unzip32
