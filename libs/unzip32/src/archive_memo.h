#pragma once

#include "archive_bytes.h"
#include "twlib/file_identity.h"
#include "central_directory.h"
#include "zip_reader.h"

#include <string>
#include <vector>

namespace unzip32 {

// What the calls on one archive share while they follow each other (recognise, list, test,
// extract): its central directory and the entries a complete list walk got from its headers,
// neither of which is read again while the archive stays as it was. Only an archive of one file
// is kept: the other parts of a split one may come and go unseen. The file itself is not held
// open between calls, so that nothing keeps its medium busy once a run has ended.
class ArchiveMemo {
public:
    static ArchiveMemo& Instance();

    // Makes `archive`, opened from path, the one kept: its directory is read anew unless it is
    // kept already, unchanged, and `fresh` is false. A list call starts afresh: it is how a
    // caller begins with an archive.
    void Open(const std::string& path, bool fresh, ArchiveBytes& archive);
    const CentralDirectory& Directory() const { return directory_; }

    // Every entry a list walk handed out, in order, when it read every header well; null before.
    const std::vector<EntryInfo>* Walk() const { return walked_ ? &walk_ : nullptr; }
    void KeepWalk(std::vector<EntryInfo> entries);

    // Gives everything back: the archive is done with.
    void Drop();

private:
    bool known_ = false; // identity_ names the file read
    twlib::FileIdentity identity_;
    std::string path_;
    bool read_ = false; // directory_ is the directory of path_
    CentralDirectory directory_;
    std::vector<EntryInfo> walk_;
    bool walked_ = false;
};

} // namespace unzip32
