#pragma once

#include "engines/top_level_names.h"
#include "platform/library.h"

#include <QString>
#include <string>

struct Un7zOpenArchiveData;
struct Un7zHeaderData;

// Drives libun7z ("UN7Z.DLL") entry by entry for 7z archives, volume sets and self-extracting
// files, applying the masks and the overwrite policy itself as the RAR engine does. The library
// is optional: without it every other kind is still extracted.
class SevenZipEngine {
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
    // The archive's steps are over: whatever its handle still holds goes, what its test kept
    // for an extraction that did not come among it.
    void EndArchive();

private:
    enum Step { kExtract = 0, kList = 1, kTest = 2 };
    bool Run(Step step, const QString& archive, const QString& destination);
    // Whether the target exists and stays; reads "Overwrite" afresh when it exists.
    bool KeepsExistingTarget(const QString& target);
    // Un7zProcessFile for one entry of the extract step, with its rows.
    int ExtractEntry(void* handle, const QString& name, bool isFile, const QString& destination,
                     const std::string& folder);
    // Reads the next header, asking for the password when the archive's headers are encrypted.
    int ReadHeader(void* handle, Un7zHeaderData& header, const QString& archive);
    // Whether a password opens the archive, tried on a handle of its own: its encrypted header,
    // or else its first encrypted entry, tested to its CRC. Writes nothing.
    bool PasswordFits(const QString& archive, const QString& password);
    void HandPassword(void* handle, const QString& archive);
    // The archive's handle for a step: the one an earlier step of it left open, gone over again
    // from the first entry, or a new one. Null, with the row, when it cannot be opened.
    void* HandleFor(const QString& archive, Step step);
    void* Open(const QString& archive, unsigned mode, unsigned& openResult);

    bool loaded_ = false;
    platform::LibraryHandle library_ = nullptr;
    int fileCount_ = 0;
    TopLevelNames topLevel_;
    bool overwrite_ = false;
    bool keepBoth_ = false; // for the current extraction, where the library can
    // One handle for all the steps of an archive: its header is read once, and its test keeps
    // the data that its extraction then puts in place.
    void* handle_ = nullptr;
    QString handleArchive_;

    void* (*openArchive_)(Un7zOpenArchiveData*) = nullptr;
    int (*closeArchive_)(void*) = nullptr;
    int (*readHeader_)(void*, Un7zHeaderData*) = nullptr;
    int (*processFile_)(void*, int, const char*) = nullptr;
    void (*setChangeVolProc_)(void*, int (*)(const char*, int)) = nullptr;
    void (*setPassword_)(void*, const char*) = nullptr;
    void (*setOverwrite_)(void*, int) = nullptr;
    // Optional: without it the engine looks for each entry's target itself.
    void (*setReplaceProc_)(void*, int (*)(const char*)) = nullptr;
    // Optional: libraries from before keeping both lack them.
    void (*setKeepBoth_)(void*, int) = nullptr;
    const char* (*writtenName_)(void*) = nullptr;
    // Optional: without them every step opens the archive again and decodes what it needs.
    int (*rewind_)(void*) = nullptr;
    void (*setStaging_)(void*, int) = nullptr;
};

SevenZipEngine& TheSevenZipEngine();
