#include "archives/folder_walk.h"

#include "archives/cabinet_continuation.h"
#include "archives/naming.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"
#include "platform/pseudo_file_system.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A folder's entries are read before any of them is visited: keeping one directory open per
// level would run out of file descriptors in a deep tree, and every folder below that depth
// would then be skipped without a word.
std::vector<platform::FolderEntry> EntriesOf(const QString& folder, const std::atomic<bool>& stop) {
    return platform::ReadFolder(platform::PathBytes(folder), stop);
}

// A later volume the naming rules do not know by its extension (".r05", ".z01", ".zip.002") is
// reported too when its set is given by a known archive: the list lists that instead.
bool IsVolumeOfKnownArchive(const QString& path) {
    if (ArchiveKindOf(path) == KnownArchive)
        return true;
    if (!VolumeNameOf(path))
        return false;
    const QString first = FirstVolumeOf(path);
    return ArchiveKindOf(first) == KnownArchive ||
           ArchiveKindOf(first.chopped(ExtensionOf(first).size())) == KnownArchive;
}

struct Walk {
    const FolderWalkHooks& hooks;
    const std::atomic<bool>& stop;
    std::vector<std::string> onPath; // canonical folders from the start down to the current one

    void Visit(QString folder) {
        // Not EnsureTrailingSeparator: it trims, and a name may end in a blank.
        if (!folder.endsWith(u'/'))
            folder += u'/';
        const std::string canonical = platform::CanonicalPath(platform::PathBytes(folder));
        if (canonical.empty() || std::ranges::find(onPath, canonical) != onPath.end() ||
            platform::IsPseudoFileSystem(canonical))
            return;
        onPath.push_back(canonical);
        if (hooks.entering)
            hooks.entering(folder.toUpper());
        for (const platform::FolderEntry& entry : EntriesOf(folder, stop)) {
            if (stop.load())
                break;
            const QString path = folder + platform::PathFromBytes(entry.name);
            if (entry.folder)
                Visit(path);
            else if (IsVolumeOfKnownArchive(path) && !ContinuesEarlierCabinet(path) && hooks.found)
                hooks.found(path);
        }
        onPath.pop_back();
    }
};

} // namespace

void WalkFolderForArchives(const QString& folder, const FolderWalkHooks& hooks,
                           const std::atomic<bool>& stop) {
    Walk walk{hooks, stop, {}};
    walk.Visit(folder);
}
