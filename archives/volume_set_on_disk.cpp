#include "archives/volume_set_on_disk.h"

#include "platform/file_access.h"
#include "platform/file_exists.h"
#include "platform/path_bytes.h"

namespace {

bool LooksSingle(const QString& path) {
    const auto volume = VolumeNameOf(path);
    if (!volume || FirstVolumeOf(path) != path)
        return false;
    const int second = volume->number == 0 ? 1 : 2;
    return !FileExists(VolumeFileName(path, second)) &&
           !FileExists(VolumeFileName(path, second + 1));
}

} // namespace

VolumeSet VolumeSetOnDisk(const QString& path) {
    if (!VolumeNameOf(path) || LooksSingle(path))
        return {path, {path}, {}};
    const std::atomic<bool> never{false};
    QStringList names;
    const QString folder = FolderOf(path);
    for (const platform::FolderEntry& entry :
         platform::ReadFolder(platform::PathBytes(folder.isEmpty() ? u"."_qs : folder), never))
        if (!entry.folder)
            names << platform::PathFromBytes(entry.name);
    return VolumeSetAmong(path, names);
}

QStringList VolumesMissedBeforeGiven(const VolumeSet& set) {
    const QString first = FirstVolumeOf(set.given);
    const auto given = VolumeNameOf(set.given);
    QStringList missed;
    for (const QString& volume : set.missing) {
        const auto missing = VolumeNameOf(volume);
        if (volume == first || (given && missing && given->number != 0 && missing->number != 0 &&
                                missing->number < given->number))
            missed << volume;
    }
    return missed;
}
