// One run through the real main window: the archive in its list, the favourite folder as the
// destination, the Extract All button clicked, timed until the window has handled the run's end
// (every history row in). With --rows, the same window only takes the history rows such a run
// of ENTRIES files would add, so that a run's peak memory can be set against its rows'.
//
//   tw-bench-window-run ARCHIVE DEST
//   tw-bench-window-run --rows ENTRIES DEST
//
// Runs offscreen in a temporary settings folder; prints one line with the time, the rows and
// the longest pause of the user interface (and how much of it the UI thread was busy).
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "bench/common/longest_pause.h"
#include "history/history_list.h"
#include "platform/library.h"
#include "platform/shell.h"
#include "platform/time_zone.h"
#include "platform/ui_thread.h"
#include "reporting/run_state.h"
#include "settings/settings_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The rows a run of `entries` files in folders of 100 adds: a row for each folder and file.
void AddRowsOfRun(HistoryList& history, int entries, const QString& destination) {
    history.AddArchiveEntry(u"/bench/tiny.zip"_qs, destination);
    for (int i = 0; i < entries; ++i) {
        history.AddTextEntry(u"d%1/f%2.txt"_qs.arg(i / 100).arg(i));
        if (i % 1000 == 999)
            QApplication::processEvents();
    }
    history.AddTextEntry(u"Done"_qs);
}

void ExtractInWindow(MainDialog& dialog, const QString& archive) {
    AddToArchiveList(archive, dialog.ArchiveList());
    auto* stop = dialog.findChild<QPushButton*>(QString::number(ids::IDC_STOP));
    dialog.findChild<QPushButton*>(QString::number(ids::IDC_EXTRACT_ALL))->click();
    // The run's end disables Stop after every earlier report has been carried out.
    platform::ServeEventsUntil([&] { return !RunInProgress && !stop->isEnabled(); });
}

} // namespace

int main(int argc, char** argv) {
    const bool rowsOnly = argc == 4 && QByteArray(argv[1]) == "--rows";
    if (argc != 3 && !rowsOnly) {
        std::fprintf(stderr, "usage: tw-bench-window-run ARCHIVE DEST\n"
                             "       tw-bench-window-run --rows ENTRIES DEST\n");
        return 2;
    }
    // As the program's main() does before anything else.
    platform::PinLocalTimeZone();
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("XDG_DATA_HOME", settings.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    platform::shell::UseDesktopIconTheme();
    // Built outside the program's folder; the window loads its libraries from there.
    platform::SetLibraryFolder(TW_BIN_DIR);

    const QString destination = QString::fromLocal8Bit(argv[argc - 1]) + u'/';
    const SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    store.WriteDword(u"First Load"_qs, 0);
    store.WriteDword(u"Favorite Activated"_qs, 1);
    store.WriteString(u"Favorite Folder"_qs, destination);

    MainDialog dialog({});
    dialog.Start();

    const LongestPause pause;

    QElapsedTimer clock;
    clock.start();
    if (rowsOnly) {
        dialog.SwitchView(true);
        AddRowsOfRun(dialog.History(), std::atoi(argv[2]), destination);
    } else {
        ExtractInWindow(dialog, QString::fromLocal8Bit(argv[1]));
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f s, %d history rows, longest UI pause %lld ms (%lld ms of it busy), "
                "longest busy gap %lld ms, %d pauses over %lld ms\n",
                seconds, dialog.History().ItemCount(), pause.Milliseconds(), pause.BusyInLongest(),
                pause.LongestBusy(), pause.PausesOverNoticeable(), LongestPause::kNoticeableMs);
    return 0;
}
