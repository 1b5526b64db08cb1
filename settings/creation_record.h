#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the desktop integration (desktop entry, mimeapps.list, launchers) brought into being,
// kept in the store under "Software\Tamblewick\Created" (count in "0", paths in "1" … "n"), so
// that "/remreg" removes the files and folders it emptied that the user did not have before.

// Runs `write`, then remembers which of `files`, and of the folders above them, it created.
void WriteRecordingCreations(const QStringList& files, const std::function<void()>& write);

// The remembered paths.
QStringList RecordedCreations();
