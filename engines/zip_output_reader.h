#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// Turns the ZIP library's printed pieces into history rows, progress steps and the count of
// entries that will not be extracted. The library says what it does only through this text,
// so the words below are the whole contract.
struct ZipOutputContext {
    QString archivePath;
    std::uint32_t numMembers = 0;
    std::int32_t excludedCount = 0;
    // Folders count as excluded for the progress bar, yet the library creates them.
    std::int32_t folderCount = 0;
    // The entry the library tests now, in UTF-8. While testing, the first entry that fails is
    // named with the reason, since it keeps the whole archive from being extracted; the others
    // add nothing.
    std::string testing;
    bool testFailureToName = false;
    // An entry the library cannot decode does not fail the test, so that the others are still
    // extracted; the extraction names it.
    bool extracting = false;
    // The progress range is set for the current call of the library.
    bool rangeSet = false;
    // The text of the entry a row names, made again in the same buffer for every entry.
    QString entryText;
};

void ReadZipOutput(const QString& text, ZipOutputContext& context);

// The same for an entry's outcome handed as a record, with the entry name (UTF-8) as its piece
// would show it: an entry about to be tested, and one written (a file, which steps the
// progress) or created (a folder).
void ZipEntryTesting(std::string_view name, ZipOutputContext& context);
void ZipEntryWritten(std::string_view name, bool file, ZipOutputContext& context);
