#pragma once

#include "history/archive_outcome.h"
#include "platform/window_procedure.h"

class MainDialog;

// The desktop notification that sums up a run the user was not watching: the window was
// minimised, in the tray or behind another. It reads the run's reports as the history does.
// Lives on the UI thread.
class RunNotice {
public:
    explicit RunNotice(MainDialog& dialog) : dialog_(dialog) {}

    // Every report the window receives, before the history takes it.
    void Observe(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam);
    void RunStarted();
    // `stopped`: a Stop came while the archive was processed.
    void ArchiveEnded(bool stopped);
    void RunEnded();

private:
    bool Unwatched() const;

    MainDialog& dialog_;
    bool recording_ = true;
    ArchiveOutcome current_;
    RunTally tally_;
    QString lastDestination_;
};
