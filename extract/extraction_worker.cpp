#include "extract/extraction_worker.h"

#include "archives/naming.h"
#include "archives/volume_set_on_disk.h"
#include "engines/ace_engine.h"
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "engines/rar_engine.h"
#include "engines/zip_engine.h"
#include "extract/archive_processing.h"
#include "extract/run_host.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"
#include "platform/trash.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"
#include "settings/run_overrides.h"
#include "settings/settings_store.h"

#include <algorithm>

namespace {

struct RunSettings {
    bool favoriteActivated = false;
    bool currentDirectory = false;
    bool nameFolder = false;
    bool tryEarlierPasswords = true;
    QString favoriteFolder;
};

RunSettings ReadRunSettings() {
    const SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    RunSettings settings;
    settings.favoriteActivated = store.ReadDword("Favorite Activated", 0) != 0;
    settings.currentDirectory = store.ReadDword("Current Directory", 0) != 0;
    settings.nameFolder = store.ReadDword("Name Folder", 0) != 0;
    settings.tryEarlierPasswords = store.ReadDword("Try Earlier Passwords", 1) != 0;
    settings.favoriteFolder = store.ReadPath("Favorite Folder", "");
    return settings;
}

void ReloadExclusionMasks() {
    const SettingsStore masks(HKEY_LOCAL_MACHINE, kProgramKey + "\\No Extract");
    ExclusionMasks().clear();
    const auto count = masks.ReadDword("0", 0);
    for (std::uint32_t i = 1; i <= count; ++i) {
        const QString mask = masks.ReadString(QString::number(i), "");
        if (!mask.isEmpty())
            ExclusionMasks().append(mask);
    }
    ExclusionMasks() += RunExclusionMasks();
}

// The first library that failed to load, by the message that names it.
QString MissingLibrary() {
    if (!TheAceEngine().IsLoaded())
        return "Cannot find unacev2.dll";
    if (!TheZipEngine().IsLoaded())
        return "Cannot find unzip32.dll";
    if (!TheRarEngine().IsLoaded())
        return "Cannot find unrar.dll";
    return {};
}

// With both "Favorite Activated" and "Current Directory" set, no folder would be chosen and
// every archive would land in whatever folder the program runs in; the archive's own folder
// is what the user asked for with "Current Directory", so it wins.
bool ExtractsBesideArchive(const RunSettings& settings) {
    return settings.currentDirectory;
}

// The own-name folder is one component inside the destination whatever the archive is called:
// "...zip" would otherwise give "..", and the destination's trimming would let ".. .zip" give
// it too. "." and ".." become "_" and "__", an empty name "_".
QString OwnNameFolderOf(const QString& archive) {
    QString name = BaseNameOf(archive);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QString(std::max<qsizetype>(name.size(), 1), u'_');
    return name;
}

QString DestinationFor(const ListedArchive& item, const RunSettings& settings,
                       const QString& runDestination) {
    QString destination = ExtractsBesideArchive(settings) ? item.location : runDestination;
    if (settings.nameFolder) {
        destination += OwnNameFolderOf(item.location + item.name);
        EnsureTrailingSeparator(destination);
    }
    return destination;
}

// One level, as the libraries create only what lies below it. A folder that cannot be made
// (a file in its place, a path the file system refuses) is named rather than handed to the
// engines, which would report each entry on their own terms, some of them as extracted.
QString MakeDestination(const QString& destination) {
    if (destination.isEmpty())
        return {};
    return QString::fromStdString(
        platform::CannotMakeFolderReason(platform::PathBytes(destination)));
}

// Only an archive that came through cleanly goes: one with an error row (a wrong password, damage,
// a missing volume) or one the user stopped may still be needed. A volume set goes whole, as
// its later volumes are of no use without the first.
void AfterArchive(const QString& archive, const QStringList& laterVolumes, bool clean) {
    if (clean && ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Delete After Extraction", 0) != 0) {
        platform::MoveToTrash(archive);
        for (const QString& volume : laterVolumes)
            if (volume != archive)
                platform::MoveToTrash(volume);
        ReportItem("||Deleted to Recycling Bin");
    }
    ReportItem("Done");
}

// The engines name a missing volume when they reach it; one before the listed volume, and a
// split ZIP's ".zip", they never reach, so the run names them as the list marked them.
void ReportVolumesMissedBefore(const QString& archive) {
    VolumeSet set = VolumeSetOnDisk(archive);
    set.given = archive;
    for (const QString& volume : VolumesMissedBeforeGiven(set))
        ReportError(FileNameOf(volume), "Cannot find archive");
}

void ProcessListed(const QString& archive, const QString& destination,
                   const QString& folderProblem) {
    ReportVolumesMissedBefore(archive);
    if (!folderProblem.isEmpty())
        ReportError("", "Cannot create folder " + destination + ": " + folderProblem);
    else if (ExtensionOf(archive) == u".exe")
        ProcessExecutableArchive(archive, destination);
    else
        ProcessArchive(archive, destination);
}

// A stop the host asked for between archives ends the run like the Stop button.
bool Stopping(RunHost& host) {
    if (host.StopsBeforeNextArchive())
        StopRequested = true;
    return StopRequested;
}

} // namespace

void ExtractionWorker(RunHost& host) {
    if (const QString missing = MissingLibrary(); !missing.isEmpty()) {
        ReportError("", missing);
        RunInProgress = false;
        return;
    }
    RunInProgress = true;
    StopRequested = false;
    const RunSettings settings = ReadRunSettings();
    ReloadExclusionMasks();
    BeginRunPasswords(settings.tryEarlierPasswords);
    ReportStatus(" Getting Extraction Folder...");

    QString runDestination;
    bool canceled = false;
    if (!ExtractsBesideArchive(settings)) {
        if (settings.favoriteActivated) {
            runDestination = settings.favoriteFolder;
        } else {
            const QString start = host.ArchiveCount() > 0 ? host.ArchiveAt(0).location : QString();
            const auto chosen = host.AskDestination(start);
            canceled = !chosen;
            runDestination = chosen.value_or(QString());
        }
        EnsureTrailingSeparator(runDestination);
    }

    bool completed = false;
    int archivesAtStart = 0;
    QString lastDestination;
    if (canceled) {
        ReportStatus(" Operation Canceled.");
    } else {
        archivesAtStart = host.ArchiveCount();
        host.RunStarting(archivesAtStart);
        completed = archivesAtStart == 0;
        for (int i = 0; !completed && !Stopping(host); ++i) {
            ReportStatus(" Getting Extraction Folder...");
            const ListedArchive item = host.ArchiveAt(i);
            const QString archive = item.location + item.name;
            lastDestination = DestinationFor(item, settings, runDestination);
            const QString folderProblem = MakeDestination(lastDestination);
            const unsigned errorsBefore = ErrorsReported();
            ReportArchive(archive, lastDestination);
            TakeVolumesReported();
            ProcessListed(archive, lastDestination, folderProblem);
            AfterArchive(archive, TakeVolumesReported(),
                         ErrorsReported() == errorsBefore && !StopRequested);
            const int count = host.ArchiveCount();
            host.ArchiveDone(i + 1, count);
            host.Beep();
            completed = i + 1 >= count;
        }
    }

    // A stop asked for during the last archive still ends the run as stopped.
    Stopping(host);
    RunInProgress = false;
    host.Beep();
    if (!canceled)
        ReportStatus(StopRequested ? " Operation Stopped." : " Done.");
    host.RunEnded();
    if (completed && ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Open Folder", 0) == 1) {
        // One archive: its own destination, own-name folder included. Several archives beside
        // their own folders have no common one: the last archive's folder is opened.
        const bool openLast =
            archivesAtStart == 1 || (archivesAtStart > 1 && ExtractsBesideArchive(settings));
        const QString folder = openLast ? lastDestination : runDestination;
        if (!folder.isEmpty())
            host.OpenFolder(folder);
    }
}
