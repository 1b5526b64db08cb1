#pragma once

#include "engines/top_level_names.h"
#include "platform/file_access.h"
#include "platform/library.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

struct RAROpenArchiveData;
struct RARHeaderData;

// Drives libunrar ("UNRAR.DLL") entry by entry for RAR archives and volume sets, applying the
// masks and the overwrite policy itself.
class RarEngine {
public:
    bool Load();
    void Unload();
    bool IsLoaded() const { return loaded_; }

    bool Probe(const QString& archive);
    bool List(const QString& archive, const QString& destination);
    bool Test(const QString& archive, const QString& destination);
    bool Extract(const QString& archive, const QString& destination);
    // Whether the last Test checked every entry: none was left out for its password or for
    // starting in a volume that was not there.
    bool TestCheckedEveryEntry() const { return testCheckedEveryEntry_; }
    // What the last List met at the archive's top.
    const TopLevelNames& ListedTopLevel() const { return topLevel_; }

private:
    enum Step { kExtract = 0, kList = 1, kTest = 2 };
    bool Run(Step step, const QString& archive, const QString& destination);
    // Whether the password opens the archive, checked on a handle of its own; writes nothing.
    bool PasswordFits(const QString& archive, const QString& password);
    // Whether the entry's target in `folder` exists and stays; reads "Overwrite" afresh wherever
    // a target exists or may (a name cut short, which the library looks up), else the step's
    // value stands.
    bool KeepsExistingTarget(const std::string& folder, std::string_view name, bool nameWhole);
    // RARProcessFile for one entry of the extract step, with its rows; `name` is the header's,
    // in UTF-8. A name cut to the header's field cannot be looked up: the library then decides
    // alone. `folder` is the destination as the library takes it, made once for the whole step.
    // `systemError` gets the library's errno.
    int ExtractEntry(void* handle, std::string_view name, bool nameWhole, bool isFile,
                     std::string& folder, int& systemError);
    // The entries of the current archive, by their place in it, whose failure already has its
    // row: the later steps pass them over in silence, so each gets one row.
    bool Settled(int entry) const;
    void Settle(int entry);

    bool loaded_ = false;
    platform::LibraryHandle library_ = nullptr;
    int fileCount_ = 0;
    std::vector<bool> settled_;
    bool testCheckedEveryEntry_ = false;
    TopLevelNames topLevel_;
    // "Overwrite" as last read, at the start of the extract step and for each target that exists:
    // read for every entry, it would cost more than a small entry's extraction.
    bool overwrite_ = false;
    // Made again for every entry in the same buffers: the target looked up, the name of its row.
    std::string target_;
    QString entryText_;

    void* (*openArchive_)(RAROpenArchiveData*) = nullptr;
    int (*closeArchive_)(void*) = nullptr;
    int (*readHeader_)(void*, RARHeaderData*) = nullptr;
    int (*processFile_)(void*, int, char*, char*) = nullptr;
    void (*setChangeVolProc_)(void*, int (*)(char*, int)) = nullptr;
    void (*setPassword_)(void*, char*) = nullptr;
    // Our library's own: refuses to replace as the file is created. Optional, so that the
    // UnRAR library, which lacks it, can stand in.
    void (*setOverwrite_)(void*, int) = nullptr;
    // Our library's own as well: keeps both files and says where the new one went.
    void (*setKeepBoth_)(void*, char*, unsigned) = nullptr;
    // "Keep Both" for the extract step, where the library can.
    bool keepBoth_ = false;
    // The probe's handle, opened for listing and not walked yet: the list step that follows on
    // the same unchanged file walks it instead of opening the archive again.
    struct Probed {
        void* handle = nullptr;
        std::string path;
        platform::FileStamp stamp;
        unsigned openResult = 0;
    };
    Probed probed_;
    void CloseProbed();
    // The probe's handle for `path` when the file is as the probe found it, else null.
    void* TakeProbed(const std::string& path, unsigned& openResult);
    // Our library's own too: the test keeps what it decodes for the extraction after it. Every
    // call drops what is kept: a test that failed or was stopped leaves nothing waiting.
    void (*setStaging_)(int) = nullptr;
    void DropStaged() const;
    void* setProcessDataProc_ = nullptr; // looked up, never called
};

RarEngine& TheRarEngine();
