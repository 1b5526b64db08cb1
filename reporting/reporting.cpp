#include "reporting/reporting.h"

#include "platform/ui_thread.h"
#include "reporting/messages.h"
#include "reporting/ui_links.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using platform::LPARAM;
using platform::WPARAM;

namespace {

std::atomic<unsigned> errorsReported{0};
std::mutex lastErrorMutex;
ReportedError lastError;
// Errors met while the history does not record (a probe's) add no row and are not counted.
std::atomic<bool> recording{true};
// The engines run on the worker thread, which alone asks for the volumes they moved to.
thread_local QStringList volumesReported;

// Only the thread that holds waits for its own reports.
thread_local std::optional<std::vector<std::function<void()>>> heldHistory;

bool IsHistoryReport(unsigned message) {
    return message == UM_HISTORYITEM || message == UM_HISTORYERROR ||
           message == UM_HISTORYARCHIVE || message == UM_HISTORYRECORDING;
}

// On the UI thread itself (batch mode) a report is carried out at once, as PostToUiThread would,
// without wrapping it for the queue first: a report for every entry costs no allocation.
template <typename Report> void PostOrHold(unsigned message, Report report) {
    if (heldHistory && IsHistoryReport(message))
        heldHistory->push_back(std::move(report));
    else if (platform::IsUiThread())
        report();
    else
        platform::PostToUiThread(std::move(report));
}

// A report needs no answer: it joins the ordered queue and the worker goes on at once.
void Post(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        PostOrHold(message, [receiver, message, wParam, lParam] {
            receiver->WindowProc(message, wParam, lParam);
        });
}

// The texts travel with the report; the receiver gets their addresses as before.
void PostText(unsigned message, QString text) {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        PostOrHold(message, [receiver, message, text = std::move(text)] {
            receiver->WindowProc(message, TextParameter(text), 0);
        });
}

void PostTexts(unsigned message, QString first, QString second) {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        PostOrHold(message,
                   [receiver, message, first = std::move(first), second = std::move(second)] {
                       receiver->WindowProc(message, TextParameter(first),
                                            static_cast<LPARAM>(TextParameter(second)));
                   });
}

void Send(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        platform::SendWindowMessage(*receiver, message, wParam, lParam);
}

} // namespace

void ReportStatus(const QString& text) {
    PostText(UM_STATUSTEXT, text);
}

void ReportItem(const QString& text) {
    PostText(UM_HISTORYITEM, text);
}

void ReportError(const QString& subject, const QString& message) {
    {
        std::lock_guard lock(lastErrorMutex);
        lastError = {subject, message};
    }
    if (recording)
        ++errorsReported;
    PostTexts(UM_HISTORYERROR, subject, message);
}

unsigned ErrorsReported() {
    return errorsReported;
}

ReportedError LastErrorReported() {
    std::lock_guard lock(lastErrorMutex);
    return lastError;
}

void ReportArchive(const QString& archive, const QString& destination) {
    if (destination.isEmpty() && !volumesReported.contains(archive))
        volumesReported.append(archive);
    PostTexts(UM_HISTORYARCHIVE, archive, destination);
}

void SetArchiveRange(int low, int high) {
    Post(UM_PROGRESSRANGE, static_cast<WPARAM>(low), high);
}

void SetArchivePosition(int position) {
    Post(UM_PROGRESSPOS, static_cast<WPARAM>(position), 0);
}

void AdvanceArchiveProgress(int step) {
    Post(UM_PROGRESSSTEP, static_cast<WPARAM>(step), 0);
}

QStringList TakeVolumesReported() {
    return std::exchange(volumesReported, {});
}

void SetHistoryRecording(bool on) {
    recording = on;
    Post(UM_HISTORYRECORDING, on ? 1 : 0, 0);
}

void ReportFoundArchive(const QString& path) {
    Send(UM_ADDITEM, TextParameter(path), 0);
}

void RefreshCounters() {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        platform::PostToUiThread([receiver] { receiver->RefreshCounters(); });
}

void ReportCrcOk() {
    if (ReportReceiver* receiver = UiLinks().mainWindow)
        PostOrHold(UM_HISTORYITEM, [receiver] { receiver->AddCrcOkEntry(); });
}

void HoldHistoryReports() {
    heldHistory.emplace();
}

void ReportArchiveAheadOfHeld(const QString& archive, const QString& destination) {
    auto held = std::move(heldHistory);
    heldHistory.reset();
    ReportArchive(archive, destination);
    if (held)
        for (auto& report : *held)
            platform::PostToUiThread(std::move(report));
}
