#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// `tamblewick --batch [OPTION]... PATH...`, `--help` and `--version`.
struct BatchOptions {
    enum class Action { Run, Help, Version, BadUsage };
    Action action = Action::Run;
    QString destination;  // empty when not given
    QStringList paths;    // in the order given
    QString problem;      // what is wrong, for BadUsage
    bool json = false;    // a JSON line per archive on standard output, the rows on standard error
    bool noInput = false; // nothing is asked: no password, no folder
    // This run's choices in place of the stored ones; unset where the store decides.
    std::optional<bool> overwrite;
    std::optional<bool> nameFolder;
    std::optional<bool> smartFolder; // on also sets nameFolder
    std::optional<bool> keepBoth;
    std::optional<bool> trash;
    QStringList excludeMasks; // beside the stored masks
    QString passwordFile;     // one password a line, "-" for standard input; empty when not given
};

// Whether the command line (without the program name) asks for the window-less front end.
bool IsBatchCommandLine(const QStringList& arguments);

BatchOptions ParseBatchArguments(const QStringList& arguments);

QString BatchUsage();
