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
#include "settings/option_defaults.h"
#include "settings/run_overrides.h"
#include "settings/settings_store.h"

#include <algorithm>

namespace {

struct RunSettings {
    bool favoriteActivated = false;
    bool currentDirectory = false;
    bool nameFolder = false;
    // The own-name folder only for an archive with several items at its top.
    bool smartNameFolder = false;
    bool tryEarlierPasswords = true;
    QString favoriteFolder;
};

RunSettings ReadRunSettings() {
    const SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    RunSettings settings;
    settings.favoriteActivated = store.ReadDword("Favorite Activated", 0) != 0;
    settings.currentDirectory = store.ReadDword("Current Directory", 0) != 0;
    settings.nameFolder = store.ReadDword("Name Folder", kNameFolderDefault) != 0;
    settings.smartNameFolder = store.ReadDword("Smart Name Folder", 0) != 0;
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
    // "backup.tar.gz" goes to "backup", as "backup.tgz" does.
    if (name.endsWith(u".tar", Qt::CaseInsensitive) && name.size() > 4 &&
        UnpackKindExtensions().contains(ExtensionOf(archive)))
        name.chop(4);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QString(std::max<qsizetype>(name.size(), 1), u'_');
    return name;
}

QString WithOwnNameFolder(QString destination, const QString& archive) {
    destination += OwnNameFolderOf(archive);
    EnsureTrailingSeparator(destination);
    return destination;
}

// The destination before any own-name folder.
QString BaseDestinationFor(const ListedArchive& item, const RunSettings& settings,
                           const QString& runDestination) {
    return ExtractsBesideArchive(settings) ? item.location : runDestination;
}

QString DestinationFor(const ListedArchive& item, const RunSettings& settings,
                       const QString& runDestination) {
    const QString destination = BaseDestinationFor(item, settings, runDestination);
    return settings.nameFolder ? WithOwnNameFolder(destination, item.location + item.name)
                               : destination;
}

// Several items at the top would be strewn over the destination; one file, one folder (named
// like the archive or not) or nothing is put there as it is.
bool NeedsOwnNameFolder(const TopLevelNames& top) {
    return top.Count() > 1;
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

// The engines name a missing volume when they reach it; one before the listed volume, and a
// split ZIP's ".zip", they never reach, so the run names them as the list marked them.
void ReportVolumesMissedBefore(const QString& archive) {
    VolumeSet set = VolumeSetOnDisk(archive);
    set.given = archive;
    for (const QString& volume : VolumesMissedBeforeGiven(set))
        ReportError(FileNameOf(volume), "Cannot find archive");
}

void Process(const QString& archive, const QString& destination,
             const DestinationDecision& decide = {}) {
    ReportVolumesMissedBefore(archive);
    if (ExtensionOf(archive) == u".exe")
        ProcessExecutableArchive(archive, destination, decide);
    else
        ProcessArchive(archive, destination, decide);
}

// Extracts into `destination` after making it; its rows open the archive. Gives the folder used.
QString ExtractInto(const QString& archive, const QString& destination) {
    const QString folderProblem = MakeDestination(destination);
    ReportArchive(archive, destination);
    if (!folderProblem.isEmpty())
        ReportError("", "Cannot create folder " + destination + ": " + folderProblem);
    else
        Process(archive, destination);
    return destination;
}

// The own-name folder decided from the archive's listing. The rows that open the archive wait
// for that decision, so they stand where they always do, ahead of the listing's own rows; an
// archive that was not listed keeps its base destination, and nothing is made.
QString ExtractDecidingOwnNameFolder(const QString& archive, const QString& base) {
    QString used = base;
    bool reported = false;
    HoldHistoryReports();
    Process(archive, base, [&](const TopLevelNames& top) -> std::optional<QString> {
        used = NeedsOwnNameFolder(top) ? WithOwnNameFolder(base, archive) : base;
        const QString folderProblem = MakeDestination(used);
        ReportArchiveAheadOfHeld(archive, used);
        reported = true;
        if (!folderProblem.isEmpty()) {
            ReportError("", "Cannot create folder " + used + ": " + folderProblem);
            return std::nullopt;
        }
        return used;
    });
    if (!reported)
        ReportArchiveAheadOfHeld(archive, base);
    return used;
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
            const unsigned errorsBefore = ErrorsReported();
            TakeVolumesReported();
            lastDestination =
                settings.nameFolder && settings.smartNameFolder
                    ? ExtractDecidingOwnNameFolder(
                          archive, BaseDestinationFor(item, settings, runDestination))
                    : ExtractInto(archive, DestinationFor(item, settings, runDestination));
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
