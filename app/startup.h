#pragma once

#include "app/window_title.h"
#include "settings/settings_store.h"

#include <QString>
#include <QStringList>

// Where a starting copy leaves its paths for the running copy to take.
inline const QString kForwardingKey = kProgramKey + u"\\AddItem"_qs;

// Writes the command line's pieces (CommandLinePieces) to the forwarding key, in order.
void WriteForwardingKey(const QStringList& pieces);

// The program's arguments without the program itself, each with its bytes (platform/path_bytes.h).
QStringList ProgramArguments(int argc, char** argv);

// "/remreg" among the arguments: remove all registration and end, without a window.
bool AsksToRemoveRegistration(const QStringList& arguments);

// The whole start, with relative paths taken from the current folder: hand the paths to a running
// copy and end, or run the main window until it closes. Returns the exit code.
int RunProgram(const QStringList& given);

// How long a starting copy waits for the running copy to take its paths. They are in the
// registry by then, so a copy that does not answer loses nothing.
inline constexpr int kHandOverTimeoutMs = 5000;
