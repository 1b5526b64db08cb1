#pragma once

#include <string>

namespace unpack {

// The name a compressed file that holds no archive extracts as: the name its gzip header
// stores (its last part, when that is a safe name), else the file's own name without the
// compressor's extension: "notes.txt.xz" gives "notes.txt", "backup.tgz" "backup.tar".
std::string SingleFileName(const std::string& archivePath, const std::string& storedName);

} // namespace unpack
