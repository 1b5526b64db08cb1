#pragma once

#include "archive_bytes.h"
#include "archive_identity.h"
#include "central_directory.h"
#include "zip_reader.h"

#include <memory>
#include <string>
#include <vector>

namespace unzip32 {

// What the calls on one archive share while they follow each other (recognise, list, test,
// extract): the open archive, its central directory and the entries a complete list walk got
// from its headers, none of which is read again while the archive stays as it was. Only an
// archive of one file is kept: the other parts of a split one may come and go unseen.
class ArchiveMemo {
public:
    static ArchiveMemo& Instance();

    // Makes the archive at path the one kept, read anew unless it is kept already, unchanged, and
    // `fresh` is false. A list call starts afresh: it is how a caller begins with an archive.
    void Open(const std::string& path, bool fresh);
    ArchiveBytes& Archive() { return *archive_; }
    const CentralDirectory& Directory() const { return directory_; }

    // Every entry a list walk handed out, in order, when it read every header well; null before.
    const std::vector<EntryInfo>* Walk() const { return walked_ ? &walk_ : nullptr; }
    void KeepWalk(std::vector<EntryInfo> entries);

    // Gives everything back: the archive is done with.
    void Drop();

private:
    bool known_ = false; // identity_ names the file read
    ArchiveIdentity identity_;
    std::string path_;
    std::unique_ptr<ArchiveBytes> archive_;
    CentralDirectory directory_;
    std::vector<EntryInfo> walk_;
    bool walked_ = false;
};

} // namespace unzip32
