#pragma once

#include "un7z.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

struct SevenZipEntry {
    std::string name;
    unsigned flags = 0;
    int processResult = -1;
    std::string written; // Un7zWrittenName after the entry
};

// What a run of the library over one archive gave.
struct SevenZipRun {
    unsigned openResult = 0;
    std::vector<SevenZipEntry> entries;
    int endResult = 0;
    std::vector<std::string> volumesAsked; // UN7Z_VOL_ASK calls
    std::vector<std::string> volumesNotified;
};

// Opens the archive and processes every entry with `operation` (UN7Z_EXTRACT into
// `destination`), with `password` set first when given; `keepBoth` instead of overwriting.
SevenZipRun Run7z(const std::filesystem::path& archive, int operation,
                  const std::filesystem::path& destination = {}, const char* password = nullptr,
                  bool keepBoth = false);

} // namespace tw::test
