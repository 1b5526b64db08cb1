#pragma once

#include "engines/password_protocol.h"
#include "engines/top_level_names.h"
#include "platform/library.h"

#include <QString>
#include <cstdint>

struct UZOPTIONS;
struct USERFUNCTIONS;
struct UZEXTRAOPTIONS;

// Drives libunzip32 ("UNZIP32.DLL") through Wiz_SingleEntryUnzip for ZIP and JAR archives.
class ZipEngine {
public:
    ZipEngine() = default;
    ~ZipEngine();
    ZipEngine(const ZipEngine&) = delete;
    ZipEngine& operator=(const ZipEngine&) = delete;

    bool Load();
    void Unload(); // safe to call twice
    bool IsLoaded() const { return loaded_; }

    bool Probe(const QString& archive);
    bool List(const QString& archive, const QString& destination);
    bool Test(const QString& archive, const QString& destination);
    bool Extract(const QString& archive, const QString& destination);
    // What the last List met at the archive's top.
    const TopLevelNames& ListedTopLevel() const;

private:
    enum Step { kExtract = 0, kList = 1, kTest = 2 };
    bool Run(Step step, const QString& archive, const QString& destination);
    int CallLibrary(int excludeCount, char** excludeNames);
    bool PasswordFits(const QString& password);

    bool loaded_ = false;
    platform::LibraryHandle library_ = nullptr;
    using EntryPoint = int (*)(int, char**, int, char**, UZOPTIONS*, USERFUNCTIONS*);
    EntryPoint singleEntryUnzip_ = nullptr;
    // Our library's own, for keeping both files; optional, so that a library without it serves.
    using ExtendedEntryPoint = int (*)(int, char**, int, char**, UZOPTIONS*, USERFUNCTIONS*,
                                       const UZEXTRAOPTIONS*);
    ExtendedEntryPoint singleEntryUnzipEx_ = nullptr;
    bool keepBoth_ = false; // for the current call, where the library can
    UZOPTIONS* options_ = nullptr;
    USERFUNCTIONS* functions_ = nullptr;
    bool recordsReleased_ = false;
};

ZipEngine& TheZipEngine();
