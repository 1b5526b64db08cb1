#pragma once

#include "extract/run_host.h"

#include <vector>

class BatchConsole;

// A run's front end without a window: a fixed list, the destination from --dest or the
// terminal, the counters on the console. The desktop is left alone: no beep, no folder opened.
class BatchRunHost : public RunHost {
public:
    // `destination` is --dest, empty when not given.
    // With `askNothing` a folder left to the user is never asked for.
    BatchRunHost(std::vector<ListedArchive> archives, QString destination, bool askNothing,
                 BatchConsole& console);

    int ArchiveCount() override;
    ListedArchive ArchiveAt(int index) override;
    std::optional<QString> AskDestination(const QString& startFolder) override;
    void RunStarting(int archiveCount) override;
    void ArchiveDone(int done, int count) override;
    void RunEnded() override {}
    // Ctrl+C: the current archive is finished first.
    bool StopsBeforeNextArchive() override;
    void Beep() override {}
    void OpenFolder(const QString&) override {}

    bool DestinationAsked() const { return asked_; }
    bool Started() const { return started_; }
    bool Canceled() const { return canceled_; }
    // The archives the run came to, in the order given, and those it did not.
    int ArchivesDone() const { return done_; }
    const std::vector<ListedArchive>& Archives() const { return archives_; }

private:
    std::optional<QString> DestinationFromTerminal(const QString& startFolder);
    std::optional<QString> Created(const QString& folder);

    const std::vector<ListedArchive> archives_;
    const QString destination_;
    const bool askNothing_;
    BatchConsole& console_;
    int done_ = 0;
    bool asked_ = false;
    bool canceled_ = false;
    bool started_ = false;
};
