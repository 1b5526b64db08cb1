/*
 * RunNotice reads the reports the window passes it in order to decide whether, and with what
 * summary, to show a desktop notification at the end of a run. While recording is on, each report
 * of an archive start with a destination opens an outcome in current_, and its errors are added to
 * it. ArchiveEnded closes that outcome, adds it to the tally and keeps its destination. RunEnded
 * then shows a notification only if at least one archive was counted and the window was not being
 * watched. The calls are expected in order: RunStarted, then Observe and ArchiveEnded for each
 * archive, then RunEnded.
 */
#include "app/run_notice.h"

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "platform/desktop_notification.h"
#include "platform/shell.h"
#include "reporting/messages.h"
#include "settings/settings_store.h"

#include <QPointer>

namespace {

// Show History runs only while the window still exists, since the QPointer gives null once it is
// gone. It restores the window from the tray, switches it to the history and raises it.
void OnAction(const QString& key, MainDialog* dialog, const QString& destination) {
    if (key == u"open-folder") {
        if (!destination.isEmpty())
            platform::shell::Open(destination);
    } else if (key == u"show-history" && dialog) {
        dialog->OnCommand(ids::ID_TRAY_RESTORE);
        dialog->SwitchView(true);
        dialog->activateWindow();
    }
}

} // namespace

void RunNotice::Observe(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam) {
    switch (message) {
    case UM_HISTORYARCHIVE:
        // With a destination the worker opens the next archive; without, an engine a volume.
        if (lParam && !TextOf(lParam).isEmpty() && recording_)
            current_.Start(TextOf(wParam), TextOf(lParam));
        break;
    case UM_HISTORYERROR:
        if (recording_)
            current_.AddError(TextOf(wParam), TextOf(lParam));
        break;
    case UM_HISTORYRECORDING:
        // While recording is off, archive starts and errors are ignored, just as the history
        // ignores them.
        recording_ = wParam == 1;
        break;
    default:
        break;
    }
}

void RunNotice::RunStarted() {
    // The tally and destination are reset so that the notice sums up only this run.
    tally_ = {};
    lastDestination_.clear();
}

void RunNotice::ArchiveEnded(bool stopped) {
    // An archive whose start report was ignored, or never came, is left out of the tally.
    if (!current_.IsOpen())
        return;
    current_.End(stopped);
    tally_.Add(current_.Status());
    lastDestination_ = current_.Destination();
}

void RunNotice::RunEnded() {
    // The "Run Notification" setting defaults to 1; only a stored 0 turns the notice off.
    if (tally_.Archives() == 0 || !Unwatched() ||
        ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Run Notification"_qs, 1) == 0)
        return;
    platform::notification::Show(
        u"Tamblewick"_qs, tally_.Summary(),
        {u"open-folder"_qs, u"Open Folder"_qs, u"show-history"_qs, u"Show History"_qs},
        // The user may answer long after the window closed.
        [dialog = QPointer<MainDialog>(&dialog_), destination = lastDestination_](
            const QString& key) { OnAction(key, dialog.data(), destination); });
}

bool RunNotice::Unwatched() const {
    return dialog_.isMinimized() || dialog_.isHidden() || !dialog_.isActiveWindow();
}
