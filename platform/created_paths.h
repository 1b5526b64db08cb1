#pragma once

#include <QString>
#include <QStringList>

// Files and folders the program's desktop integration brings into being, told apart from those
// the user had already, so that its removal takes away only what it made and left empty.
namespace platform::created_paths {

// Of the files about to be written, those missing now, and each missing folder above them.
QStringList Missing(const QStringList& files);

// Removes each path that is an empty file or an empty folder, deepest first; a path that holds
// anything stays.
void RemoveEmpty(QStringList paths);

} // namespace platform::created_paths
