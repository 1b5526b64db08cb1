#pragma once

#include "history/archive_outcome.h"

#include <QString>

// The `--json` account of a window-less run: one object a line on standard output for each
// archive as it ends, then one for the run.
class BatchJsonReport {
public:
    ArchiveOutcome& Current() { return current_; }
    // Prints the current archive's line.
    void ArchiveEnded(bool stopped);
    // An archive the run did not come to.
    void ArchiveSkipped(const QString& archive);
    void RunEnded(int exitStatus);

private:
    void Print(const ArchiveOutcome& outcome);

    ArchiveOutcome current_;
    RunTally tally_;
};
