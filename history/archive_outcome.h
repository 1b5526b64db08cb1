#pragma once

#include <QString>
#include <vector>

// What became of one archive of a run, read from the same reports as its history rows, so that
// a script or a notification tells what a person reading the rows would learn.
enum class ArchiveStatus {
    Ok,
    Damaged,
    WrongPassword,
    MissingVolume,
    Unsupported,
    NotAnArchive,
    Canceled
};

// "ok", "wrong_password", ...: the names scripts read.
QString StatusName(ArchiveStatus status);

struct ArchiveError {
    QString entry; // empty for the archive as a whole
    QString message;
};

class ArchiveOutcome {
public:
    void Start(const QString& archive, const QString& destination);
    // An error row as the history shows it.
    void AddError(const QString& entry, const QString& message);
    void AddExtractedFile() { ++files_; }
    // `stopped`: a Stop came while the archive was processed.
    void End(bool stopped);

    bool IsOpen() const { return open_; }
    const QString& Archive() const { return archive_; }
    const QString& Destination() const { return destination_; }
    ArchiveStatus Status() const { return status_; }
    int Files() const { return files_; }
    const std::vector<ArchiveError>& Errors() const { return errors_; }

private:
    bool open_ = false;
    QString archive_;
    QString destination_;
    ArchiveStatus status_ = ArchiveStatus::Ok;
    int files_ = 0;
    std::vector<ArchiveError> errors_;
};

// The counts of a run's outcomes, and the sentence that sums them up:
// "12 archives: 11 extracted, 1 wrong password".
class RunTally {
public:
    void Add(ArchiveStatus status) { ++counts_[static_cast<int>(status)]; }
    int Archives() const;
    int Count(ArchiveStatus status) const { return counts_[static_cast<int>(status)]; }
    QString Summary() const;

private:
    int counts_[7] = {};
};
