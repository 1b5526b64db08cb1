#pragma once

#include "app/batch_json_report.h"
#include "controls/progress_range.h"
#include "history/history_rules.h"
#include "reporting/ui_links.h"

#include <QElapsedTimer>
#include <QString>
#include <optional>

// The receiver of a window-less run's reports. The rows come from the window's history rules, so
// they are exactly the window's; they are printed on standard output and forgotten, many in one
// write: at the latest a tenth of a second after the first of them, and always at an archive's
// end and before anything else is written. Status texts go to standard error, on a terminal as
// one progress line with both counters. Lives and is called on the UI thread.
class BatchConsole : public ReportReceiver, private HistoryRules::RowStore {
public:
    BatchConsole();
    // With a JSON account the rows go to standard error, and the account to standard output.
    void SetJsonReport(BatchJsonReport* report) { json_ = report; }

    platform::LRESULT WindowProc(unsigned message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;
    void RefreshCounters() override;
    void AddCrcOkEntry() override;

    // The overall counter: `done` archives of `count`.
    void SetOverall(int done, int count);
    // A line of our own on standard error, outside the history.
    void Note(const QString& text);
    // Asks on standard error and reads the answer from standard input; nothing at its end.
    std::optional<QString> Ask(const QString& prompt, bool echo);
    // Asks for the current archive's password once, hidden: the ACE probe asks before the
    // engine forgets the answer and asks again, and a pipe holds one line per archive.
    std::optional<QString> AskPassword(const QString& prompt);
    // The current archive is finished; `stopped` when a Stop came during it.
    void ArchiveEnded(bool stopped);
    // Leaves the last status as a line of its own.
    void Finish();

    int ErrorRows() const { return errorRows_; }

private:
    bool IsRecording() const override { return recording_; }
    int RowCount() const override { return rowCount_; }
    int InsertRow(int row, const QString& text, int image, const QString& stamp) override;
    // Prints the rows not printed yet when they are due, or with `now` at once.
    void PrintAddedRows(bool now);
    void ShowStatus();
    void ClearProgressLine();

    HistoryRules history_{*this};
    BatchJsonReport* json_ = nullptr;
    bool recording_ = true;
    int rowCount_ = 0;
    // The lines not printed yet, and since when the first of them waits.
    QString added_;
    QElapsedTimer addedWaiting_;
    ProgressRange archiveBar_;
    QString status_;
    int overallDone_ = 0;
    int overallCount_ = 0;
    int errorRows_ = 0;
    bool passwordAsked_ = false;
    QString passwordPrompt_;
    std::optional<QString> passwordAnswer_;
    bool progressLine_;
    bool progressShown_ = false;
    QElapsedTimer progressDrawn_;
};
