#pragma once

#include "engines/top_level_names.h"
#include "platform/library.h"

#include <QString>
#include <cstdint>

struct UnpackOpenData;
struct UnpackHeaderData;

// Drives libunpack ("UNPACK.DLL") entry by entry for tar (plain and compressed), single
// compressed files, ISO images, cabinets, cpio, ar, Debian and RPM packages, applying the masks
// and the overwrite policy itself as the RAR engine does. The program runs without it: its
// kinds then fail with a row that names the missing library.
class UnpackEngine {
public:
    bool Load();
    void Unload();
    bool IsLoaded() const { return loaded_; }

    bool Probe(const QString& archive);
    bool List(const QString& archive, const QString& destination);
    bool Test(const QString& archive, const QString& destination);
    bool Extract(const QString& archive, const QString& destination);
    // The top-level names of the archive the last List step read.
    const TopLevelNames& ListedTopLevel() const { return topLevel_; }

private:
    enum Step { kExtract = 0, kList = 1, kTest = 2 };
    bool Run(Step step, const QString& archive, const QString& destination);
    int ExtractEntry(void* handle, const QString& name, bool nameWhole, bool isFile,
                     const QString& destination, const std::string& folder);
    bool KeepsExistingTarget(const QString& target, bool nameWhole);
    void ReportFailure(void* handle, int result);

    bool loaded_ = false;
    platform::LibraryHandle library_ = nullptr;
    int fileCount_ = 0;
    TopLevelNames topLevel_;
    bool overwrite_ = false;
    bool keepBoth_ = false; // for the current extraction, where the library can
    // The archive, as it was when the list step read all of it through.
    QString listedArchive_;
    std::int64_t listedSize_ = -1;
    std::int64_t listedTime_ = -1;

    void* (*openArchive_)(UnpackOpenData*) = nullptr;
    int (*closeArchive_)(void*) = nullptr;
    int (*readHeader_)(void*, UnpackHeaderData*) = nullptr;
    int (*processFile_)(void*, int, const char*) = nullptr;
    void (*setOverwrite_)(void*, int) = nullptr;
    const char* (*lastError_)(void*) = nullptr;
    // Optional: libraries from before keeping both lack them.
    void (*setKeepBoth_)(void*, int) = nullptr;
    const char* (*writtenName_)(void*) = nullptr;
};

UnpackEngine& TheUnpackEngine();
