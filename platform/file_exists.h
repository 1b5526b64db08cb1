#pragma once

#include <QString>
#include <string>

// The file system knows the path, or refuses to say because access is denied.
bool FileExists(const QString& path);
// The same for a path as the system's bytes: a look for every entry makes no text.
bool FileExistsAt(const std::string& pathBytes);
