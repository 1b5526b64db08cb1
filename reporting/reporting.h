#pragma once

#include <QString>
#include <QStringList>

// How the worker, the engines, the folder search and the update check report, from any thread.
// Reports reach the receiver in UiLinks() in call order, through the one ordered queue to the
// UI thread: they return at once, and every call that waits for the UI thread (a prompt, the
// list's rows, the run's end, ReportFoundArchive) finds every earlier report carried out.
// Without a receiver they do nothing.
void ReportStatus(const QString& text);
void ReportItem(const QString& text);
void ReportError(const QString& subject, const QString& message);
// How many error rows have been reported since the program started.
unsigned ErrorsReported();
// The error reported last, as it was reported; empty before the first.
struct ReportedError {
    QString subject;
    QString message;
};
ReportedError LastErrorReported();
// Without a destination: the next volume of the archive being processed.
void ReportArchive(const QString& archive, const QString& destination);
// The volumes this thread reported since it last asked, each once, in the order met.
QStringList TakeVolumesReported();
void SetArchiveRange(int low, int high); // both bounds keep only their low 16 bits
void SetArchivePosition(int position);
void AdvanceArchiveProgress(int step);
void SetHistoryRecording(bool on);
void ReportFoundArchive(const QString& path);
void RefreshCounters();
// The "CRC OK" row of a RAR archive whose test passed, under its destination row.
void ReportCrcOk();
// Holds back the calling thread's history reports (rows, archive openings, the recording
// switch, "CRC OK") while the row that opens an archive waits for its destination to be
// decided; status and progress go on at once.
void HoldHistoryReports();
// The archive's opening rows, then whatever was held since HoldHistoryReports; holding ends.
void ReportArchiveAheadOfHeld(const QString& archive, const QString& destination);
