/*
 * Performs a run's updates and queries on the UI thread. Each method that touches widgets wraps
 * its work in RunOnUiThread, and the readers copy values out through captured locals. RunStarting
 * resets the bars and counters and locks the list. ArchiveDone advances the overall bar, and
 * RunEnded unlocks the list. When the main window is a MainDialog, each of these three also tells
 * its run notice.
 */
#include "app/window_run_host.h"

#include "app/main_dialog.h"
#include "archives/file_list_ctrl.h"
#include "controls/classic_progress_bar.h"
#include "platform/shell.h"
#include "platform/ui_thread.h"
#include "reporting/run_state.h"
#include "reporting/ui_links.h"
#include "settings/folder_browser.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// The window's notice of the run; none where the receiver is no main window (tests).
RunNotice* Notice() {
    auto* dialog = dynamic_cast<MainDialog*>(UiLinks().mainWindow);
    return dialog ? &dialog->Notice() : nullptr;
}

} // namespace

int WindowRunHost::ArchiveCount() {
    int count = 0;
    // The count is read on the UI thread, because the list belongs to it.
    platform::RunOnUiThread([&] { count = UiLinks().archiveList->ItemCount(); });
    return count;
}

ListedArchive WindowRunHost::ArchiveAt(int index) {
    ListedArchive item;
    platform::RunOnUiThread([&] {
        // Column 0 holds the file name and column 1 its folder, as the list fills them.
        item.name = UiLinks().archiveList->ItemText(index, 0);
        item.location = UiLinks().archiveList->ItemText(index, 1);
    });
    return item;
}

std::optional<QString> WindowRunHost::AskDestination(const QString& startFolder) {
    QString path = startFolder;
    // Null when mainWindow is not a QWidget; the browser then has no owner.
    QWidget* owner = dynamic_cast<QWidget*>(UiLinks().mainWindow);
    // A cancelled browser gives nullopt; otherwise the path that BrowseForFolder filled in is
    // returned.
    if (!BrowseForFolder(owner, "Select the directory files will be extracted into :", true, path))
        return std::nullopt;
    return path;
}

void WindowRunHost::RunStarting(int archiveCount) {
    platform::RunOnUiThread([archiveCount] {
        const UiLinkSet& links = UiLinks();
        links.archiveBar->SetPos(0);
        // There is no current archive yet, so the per-archive counter starts at "0/0".
        links.archiveCounter->setText("0/0");
        links.overallBar->SetPos(0);
        // The overall bar counts archives. With 3 archives, ArchiveDone(2, 3) later puts it at 2
        // of 3 and shows "2/3".
        links.overallBar->SetRange(0, archiveCount);
        links.overallCounter->setText(QString("0/%1").arg(archiveCount));
        links.stopButton->setEnabled(true);
        links.archiveList->setEnabled(false);
        if (RunNotice* notice = Notice())
            notice->RunStarted();
    });
}

void WindowRunHost::ArchiveDone(int done, int count) {
    // StopRequested is read on the calling thread and copied in, so the notice sees its value at
    // the moment this archive ended.
    platform::RunOnUiThread([done, count, stopped = bool(StopRequested)] {
        if (RunNotice* notice = Notice())
            notice->ArchiveEnded(stopped);
        UiLinks().overallBar->SetPos(done);
        UiLinks().overallCounter->setText(QString("%1/%2").arg(done).arg(count));
    });
}

void WindowRunHost::RunEnded() {
    platform::RunOnUiThread([] {
        const UiLinkSet& links = UiLinks();
        links.archiveList->setEnabled(true);
        links.stopButton->setEnabled(false);
        // Stop is disabled and Extract All enabled again, so the next run can start.
        links.extractAllButton->setEnabled(true);
        links.archiveList->setFocus();
        if (RunNotice* notice = Notice())
            notice->RunEnded();
    });
}

void WindowRunHost::Beep() {
    platform::RunOnUiThread([] { platform::shell::Beep(); });
}

void WindowRunHost::OpenFolder(const QString& folder) {
    platform::RunOnUiThread([&folder] { platform::shell::Open(folder); });
}
