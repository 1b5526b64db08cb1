// Takes the AppStream screenshots from the real window, with no display: the list of a few
// archives this tool writes, the history of a real run over them, and the settings dialog. Run
// under QT_SCALE_FACTOR=2, it takes them at twice the density, as NAME@2x.png.
//
//   tw-screenshots OUTPUT_FOLDER WORK_FOLDER
//
// The archives and what the run extracts go to WORK_FOLDER/Downloads, whose path the pictures
// show; the same folder gives the same pictures. The settings live in a temporary folder.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "history/history_list.h"
#include "platform/library.h"
#include "platform/shell.h"
#include "reporting/run_state.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"
#include "tools/capture/settle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Files = std::vector<std::pair<const char*, QByteArray>>;

// Some bytes of a file that looks like its name, the same on every run.
QByteArray Content(const char* name, int size) {
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += QByteArray(name) + ' ' + QByteArray::number(bytes.size()) + '\n';
    return bytes.left(size);
}

bool WriteArchive(const QString& path, const Files& files, int format, int filter) {
    archive* writer = archive_write_new();
    archive_write_set_format(writer, format);
    archive_write_add_filter(writer, filter);
    bool written =
        archive_write_open_filename(writer, path.toLocal8Bit().constData()) == ARCHIVE_OK;
    for (const auto& [name, bytes] : files) {
        if (!written)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name);
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_entry_set_mtime(entry, 1765584000, 0); // fixed, so the archives are too
        written = archive_write_header(writer, entry) == ARCHIVE_OK &&
                  archive_write_data(writer, bytes.constData(), bytes.size()) == bytes.size();
        archive_entry_free(entry);
    }
    written = archive_write_close(writer) == ARCHIVE_OK && written;
    archive_write_free(writer);
    return written;
}

// A handful of archives of the kinds the program takes, as a download folder holds them.
QStringList WriteArchives(const QDir& folder) {
    const struct {
        const char* name;
        int format;
        int filter;
        Files files;
    } archives[] = {
        {"holiday photos.zip",
         ARCHIVE_FORMAT_ZIP,
         ARCHIVE_FILTER_NONE,
         {{"IMG_0412.jpg", Content("IMG_0412", 9000)},
          {"IMG_0413.jpg", Content("IMG_0413", 8000)},
          {"IMG_0415.jpg", Content("IMG_0415", 7000)}}},
        {"report-2026.7z",
         ARCHIVE_FORMAT_7ZIP,
         ARCHIVE_FILTER_NONE,
         {{"report.odt", Content("report", 12000)}, {"figures.ods", Content("figures", 6000)}}},
        {"game-saves.tar.gz",
         ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
         ARCHIVE_FILTER_GZIP,
         {{"saves/slot1.sav", Content("slot1", 3000)},
          {"saves/slot2.sav", Content("slot2", 3000)}}},
        {"music.tar.xz",
         ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
         ARCHIVE_FILTER_XZ,
         {{"01 Overture.flac", Content("01", 5000)}, {"02 Allegro.flac", Content("02", 5000)}}},
        {"plugin.jar",
         ARCHIVE_FORMAT_ZIP,
         ARCHIVE_FILTER_NONE,
         {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
          {"plugin.properties", Content("plugin", 400)}}},
    };
    QStringList paths;
    for (const auto& archive : archives) {
        const QString path = folder.filePath(QString::fromUtf8(archive.name));
        QFile::remove(path);
        if (!WriteArchive(path, archive.files, archive.format, archive.filter)) {
            std::fprintf(stderr, "tw-screenshots: cannot write %s\n", qPrintable(path));
            return {};
        }
        paths << path;
    }
    return paths;
}

// Under QT_SCALE_FACTOR=2 the window draws itself at twice the density, its icons too.
bool Save(QWidget& widget, const QDir& folder, const QString& name) {
    Settle(widget);
    const QPixmap picture = widget.grab();
    const QString suffix = picture.devicePixelRatio() > 1 ? u"@2x.png"_qs : u".png"_qs;
    if (picture.save(folder.filePath(name + suffix)))
        return true;
    std::fprintf(stderr, "tw-screenshots: cannot save %s\n", qPrintable(name));
    return false;
}

bool RunToTheEnd(MainDialog& dialog) {
    dialog.findChild<QPushButton*>(QString::number(ids::IDC_EXTRACT_ALL))->click();
    QElapsedTimer clock;
    clock.start();
    while ((RunInProgress || dialog.History().ItemCount() == 0) && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return !RunInProgress;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tw-screenshots OUTPUT_FOLDER WORK_FOLDER\n", stderr);
        return 2;
    }
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("XDG_DATA_HOME", settings.path().toUtf8());
    qputenv("TMPDIR", settings.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::shell::UseDesktopIconTheme();
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QDir downloads(QString::fromLocal8Bit(argv[2]) + u"/Downloads"_qs);
    // What an earlier run extracted would meet the overwrite question.
    downloads.removeRecursively();
    if (!QDir().mkpath(output.path()) || !QDir().mkpath(downloads.path()))
        return 1;
    const QStringList archives = WriteArchives(downloads);
    if (archives.isEmpty())
        return 1;

    // Built outside the program's folder; the window loads its libraries from there.
    platform::SetLibraryFolder(TW_BIN_DIR);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 0);
    // Each archive into a folder of its name beside it, so the run asks nothing.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 1);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Name Folder"_qs, 1);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Run Notification"_qs, 0);
    const QString masks = kProgramKey + u"\\No Extract"_qs;
    WriteDword(HKEY_LOCAL_MACHINE, masks, u"0"_qs, 2);
    WriteString(HKEY_LOCAL_MACHINE, masks, u"1"_qs, u"Thumbs.db"_qs);
    WriteString(HKEY_LOCAL_MACHINE, masks, u"2"_qs, u"*.url"_qs);

    MainDialog dialog({});
    dialog.Start();
    dialog.resize(560, 380);
    for (const QString& archive : archives)
        AddToArchiveList(archive, dialog.ArchiveList());
    dialog.ArchiveList().SetViewStyle(1); // details: names and folders
    bool saved = Save(dialog, output, u"archive-list"_qs);
    if (!RunToTheEnd(dialog)) {
        std::fputs("tw-screenshots: the run did not end\n", stderr);
        return 1;
    }
    // From its first archive on; the counters tell that the run has ended.
    Settle(dialog);
    for (QAbstractItemView* view : dialog.History().findChildren<QAbstractItemView*>())
        view->scrollToTop();
    saved = Save(dialog, output, u"history"_qs) && saved;

    QStringList shownMasks;
    SettingsDialog settingsDialog(shownMasks, &dialog);
    settingsDialog.show();
    settingsDialog.SwitchView(); // the view with the exclusion masks
    saved = Save(settingsDialog, output, u"settings"_qs) && saved;
    return saved ? 0 : 1;
}
