#include "engines/sevenz_engine.h"

#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <un7z.h>

namespace {

PasswordCache sevenZipPasswords;

QString OpenResultText(unsigned result) {
    switch (result) {
    case UN7Z_NO_MEMORY:
        return "Not enough memory";
    case UN7Z_BAD_ARCHIVE:
        return "File is not a valid archive";
    case UN7Z_EOPEN:
        return "File open error";
    default:
        return {};
    }
}

// Why the archive's header could not be read; a missing volume and a cancelled prompt have
// had their rows already.
QString HeaderResultText(int result) {
    switch (result) {
    case UN7Z_BAD_HEADER:
        return "Archive header broken";
    case UN7Z_UNKNOWN_METHOD:
        return "Unsupported compression method in the archive header";
    case UN7Z_TOO_LARGE:
        return "Dictionary larger than 4 GiB in the archive header";
    case UN7Z_NO_MEMORY:
        return "Not enough memory";
    case UN7Z_EREAD:
        return "Read error";
    default:
        return {};
    }
}

QString EntryResultText(int result, const QString& name) {
    switch (result) {
    case UN7Z_BAD_DATA:
        return "CRC failed, data damaged: " + name;
    case UN7Z_UNKNOWN_METHOD:
        return "Unsupported compression method: " + name;
    case UN7Z_TOO_LARGE:
        return "Dictionary larger than 4 GiB, not extracted: " + name;
    case UN7Z_BAD_HEADER:
        return "Archive header broken";
    case UN7Z_NO_MEMORY:
        return "Not enough memory";
    case UN7Z_EOPEN:
        return "Volume open error";
    case UN7Z_ECLOSE:
        return "File close error";
    case UN7Z_EREAD:
        return "Read error";
    case UN7Z_EWRITE:
        return "Write error";
    default:
        return {};
    }
}

// The volumes the open handle moved on to: a later step on it reads none again, yet names them
// as a step on a handle of its own would.
QStringList volumesReached;

int VolumeRoutine(const char* archiveName, int mode) {
    const VolumeRequest request = mode == UN7Z_VOL_ASK      ? VolumeRequest::Missing
                                  : mode == UN7Z_VOL_NOTIFY ? VolumeRequest::MovingOn
                                                            : VolumeRequest::Other;
    const QString volume = platform::PathFromBytes(archiveName);
    const int answer = AnswerVolumeRequest(volume, request);
    if (request == VolumeRequest::MovingOn && answer)
        volumesReached.append(volume);
    return answer;
}

// Asked by the library only when an entry's name is taken: the policy as it stands now.
int ReplaceRoutine(const char*) {
    return OverwriteEnabled() ? 1 : 0;
}

int SilentVolumeRoutine(const char* archiveName, int mode) {
    return mode != UN7Z_VOL_ASK || FileExists(platform::PathFromBytes(archiveName)) ? 1 : 0;
}

} // namespace

SevenZipEngine& TheSevenZipEngine() {
    static SevenZipEngine engine;
    return engine;
}

bool SevenZipEngine::Load() {
    library_ = platform::LoadLibrary("UN7Z.DLL");
    if (!library_)
        return false;
    loaded_ = platform::ResolveProc(library_, "Un7zOpenArchive", openArchive_) &
              platform::ResolveProc(library_, "Un7zCloseArchive", closeArchive_) &
              platform::ResolveProc(library_, "Un7zReadHeader", readHeader_) &
              platform::ResolveProc(library_, "Un7zProcessFile", processFile_) &
              platform::ResolveProc(library_, "Un7zSetChangeVolProc", setChangeVolProc_) &
              platform::ResolveProc(library_, "Un7zSetPassword", setPassword_) &
              platform::ResolveProc(library_, "Un7zSetOverwrite", setOverwrite_);
    if (!platform::ResolveProc(library_, "Un7zSetKeepBoth", setKeepBoth_) ||
        !platform::ResolveProc(library_, "Un7zWrittenName", writtenName_))
        setKeepBoth_ = nullptr;
    if (!platform::ResolveProc(library_, "Un7zSetReplaceProc", setReplaceProc_))
        setReplaceProc_ = nullptr;
    if (!platform::ResolveProc(library_, "Un7zRewind", rewind_))
        rewind_ = nullptr;
    if (!rewind_ || !platform::ResolveProc(library_, "Un7zSetStaging", setStaging_))
        setStaging_ = nullptr;
    return loaded_;
}

void SevenZipEngine::Unload() {
    EndArchive();
    platform::FreeLibrary(library_);
    library_ = nullptr;
    loaded_ = false;
}

void* SevenZipEngine::Open(const QString& archive, unsigned mode, unsigned& openResult) {
    const std::string path = platform::PathBytes(archive);
    Un7zOpenArchiveData open{};
    open.ArcName = path.c_str();
    open.OpenMode = mode;
    void* handle = openArchive_(&open);
    openResult = open.OpenResult;
    if (handle && setStaging_)
        setStaging_(handle, 1);
    return handle;
}

// The probe's handle serves the archive's steps, when the library can go over it again.
bool SevenZipEngine::Probe(const QString& archive) {
    if (!loaded_)
        return false;
    EndArchive();
    unsigned result = UN7Z_SUCCESS;
    void* handle = Open(archive, rewind_ ? UN7Z_OM_EXTRACT : UN7Z_OM_LIST, result);
    if (handle && rewind_) {
        handle_ = handle;
        handleArchive_ = archive;
    } else if (handle) {
        closeArchive_(handle);
    }
    return result == UN7Z_SUCCESS;
}

void SevenZipEngine::EndArchive() {
    if (handle_)
        closeArchive_(handle_);
    handle_ = nullptr;
    handleArchive_.clear();
    volumesReached.clear();
}

void* SevenZipEngine::HandleFor(const QString& archive, Step step) {
    if (handle_ && handleArchive_ == archive) {
        rewind_(handle_);
        for (const QString& volume : volumesReached)
            ReportArchive(volume, "");
        return handle_;
    }
    EndArchive();
    unsigned result = UN7Z_SUCCESS;
    void* handle =
        Open(archive, step == kList && !rewind_ ? UN7Z_OM_LIST : UN7Z_OM_EXTRACT, result);
    if (!handle) {
        ReportError("", OpenResultText(result));
        return nullptr;
    }
    if (rewind_) {
        handle_ = handle;
        handleArchive_ = archive;
    }
    return handle;
}

bool SevenZipEngine::List(const QString& archive, const QString& destination) {
    return Run(kList, archive, destination);
}

bool SevenZipEngine::Test(const QString& archive, const QString& destination) {
    return Run(kTest, archive, destination);
}

bool SevenZipEngine::Extract(const QString& archive, const QString& destination) {
    return Run(kExtract, archive, destination);
}

int SevenZipEngine::ExtractEntry(void* handle, const QString& name, bool isFile,
                                 const QString& destination, const std::string& folder) {
    int result = UN7Z_SUCCESS;
    if (IsUnsafeEntryName(name)) {
        result = processFile_(handle, UN7Z_SKIP, nullptr);
        ReportError("", "Unsafe path not extracted: " + name);
    } else if (!IsExtractAllowed(name)) {
        if (isFile)
            ReportError(name, "Matched mask not to extract");
        result = processFile_(handle, UN7Z_SKIP, nullptr);
    } else if (!keepBoth_ && !setReplaceProc_ && KeepsExistingTarget(destination + name)) {
        result = processFile_(handle, UN7Z_SKIP, nullptr);
        if (isFile)
            ReportError(name, "File already exists");
    } else {
        // The look above may be outdated by the time the file is created: the library decides,
        // asking the policy afresh where it has ReplaceRoutine.
        setOverwrite_(handle, !keepBoth_ && !setReplaceProc_ && overwrite_ ? 1 : 0);
        result = processFile_(handle, UN7Z_EXTRACT, folder.c_str());
        if (result == UN7Z_EXISTS) {
            result = UN7Z_SUCCESS;
            if (isFile)
                ReportError(name, "File already exists");
        } else if (isFile && result == UN7Z_ECREATE)
            ReportError("", "Cannot create file: " + name);
        else if (isFile && result == UN7Z_SUCCESS)
            ReportItem(keepBoth_ && *writtenName_(handle) ? QString::fromUtf8(writtenName_(handle))
                                                          : name);
    }
    if (isFile)
        AdvanceArchiveProgress(1);
    return result;
}

bool SevenZipEngine::KeepsExistingTarget(const QString& target) {
    if (!FileExists(target))
        return false;
    overwrite_ = OverwriteEnabled();
    return !overwrite_;
}

bool SevenZipEngine::PasswordFits(const QString& archive, const QString& password) {
    const std::string path = platform::PathBytes(archive);
    const std::string bytes = password.toStdString();
    Un7zOpenArchiveData open{};
    open.ArcName = path.c_str();
    open.OpenMode = UN7Z_OM_EXTRACT;
    void* handle = openArchive_(&open);
    if (!handle)
        return false;
    setChangeVolProc_(handle, SilentVolumeRoutine);
    Un7zHeaderData header{};
    int result = readHeader_(handle, &header);
    const bool headerEncrypted = result == UN7Z_MISSING_PASSWORD;
    setPassword_(handle, bytes.c_str());
    if (headerEncrypted)
        result = readHeader_(handle, &header);
    bool fits = headerEncrypted && result == UN7Z_SUCCESS;
    for (; !fits && result == UN7Z_SUCCESS; result = readHeader_(handle, &header)) {
        const bool isFile = (header.Flags & (UN7Z_ENTRY_FOLDER | UN7Z_ENTRY_ANTI)) == 0;
        if (isFile && (header.Flags & UN7Z_ENTRY_ENCRYPTED)) {
            fits = processFile_(handle, UN7Z_TEST, nullptr) == UN7Z_SUCCESS;
            break;
        }
        if (processFile_(handle, UN7Z_SKIP, nullptr) != UN7Z_SUCCESS)
            break;
    }
    closeArchive_(handle);
    return fits;
}

void SevenZipEngine::HandPassword(void* handle, const QString& archive) {
    const auto fits = [&](const QString& password) { return PasswordFits(archive, password); };
    if (const auto password = sevenZipPasswords.Obtain(archive, fits)) {
        const std::string bytes = password->toStdString();
        setPassword_(handle, bytes.c_str());
    }
}

int SevenZipEngine::ReadHeader(void* handle, Un7zHeaderData& header, const QString& archive) {
    int result = readHeader_(handle, &header);
    if (result == UN7Z_MISSING_PASSWORD) {
        HandPassword(handle, archive);
        result = readHeader_(handle, &header);
    }
    return result;
}

bool SevenZipEngine::Run(Step step, const QString& archive, const QString& destination) {
    if (!loaded_)
        return false;
    if (step == kList)
        sevenZipPasswords.Clear();
    void* handle = HandleFor(archive, step);
    if (!handle)
        return false;
    // The handle stays for the archive's next step, when there may be one.
    const auto close = [&](bool more) {
        if (handle != handle_)
            closeArchive_(handle);
        else if (!more)
            EndArchive();
    };
    setChangeVolProc_(handle, VolumeRoutine);
    // The answer given while listing serves the later steps, encrypted headers included.
    if (!sevenZipPasswords.Cached().isEmpty() && sevenZipPasswords.Cached() != kCanceled) {
        const std::string bytes = sevenZipPasswords.Cached().toStdString();
        setPassword_(handle, bytes.c_str());
    }
    if (step == kList) {
        fileCount_ = 0;
        topLevel_.Clear();
    }
    // The test keeps what it decodes for an extraction into the same folder.
    const std::string folder = step == kList ? std::string() : platform::PathBytes(destination);
    const char* testFolder = setStaging_ ? folder.c_str() : nullptr;
    if (step == kExtract) {
        overwrite_ = OverwriteEnabled();
        keepBoth_ = setKeepBoth_ && KeepBothEnabled();
        if (keepBoth_)
            setKeepBoth_(handle, 1);
        if (setReplaceProc_)
            setReplaceProc_(handle, ReplaceRoutine);
    }
    SetArchiveRange(0, fileCount_);
    SetArchivePosition(0);

    Un7zHeaderData header{};
    int readResult = UN7Z_SUCCESS;
    while ((readResult = ReadHeader(handle, header, archive)) == UN7Z_SUCCESS) {
        const QString name = QString::fromUtf8(header.FileName);
        const bool isFile = (header.Flags & (UN7Z_ENTRY_FOLDER | UN7Z_ENTRY_ANTI)) == 0;
        if (header.Flags & UN7Z_ENTRY_ENCRYPTED)
            HandPassword(handle, archive);
        if (StopRequested) {
            close(false);
            return false;
        }
        int result = UN7Z_SUCCESS;
        if (step == kExtract) {
            result = ExtractEntry(handle, name, isFile, destination, folder);
        } else if (step == kTest) {
            result = processFile_(handle, UN7Z_TEST, testFolder);
            if (isFile)
                AdvanceArchiveProgress(1);
        } else {
            result = processFile_(handle, UN7Z_SKIP, nullptr);
            if (isFile)
                ++fileCount_;
            topLevel_.Add(name);
        }
        // An entry its password does not open costs that entry, not the archive's others.
        if (result == UN7Z_BAD_PASSWORD || result == UN7Z_MISSING_PASSWORD) {
            if (isFile && result == UN7Z_BAD_PASSWORD)
                ReportError(name, "Invalid password");
            continue;
        }
        if (result != UN7Z_SUCCESS && result != UN7Z_ECREATE) {
            ReportError("", EntryResultText(result, name));
            close(false);
            return false;
        }
    }
    close(readResult == UN7Z_END_ARCHIVE && step != kExtract);
    if (readResult == UN7Z_END_ARCHIVE)
        return true;
    if (readResult == UN7Z_BAD_PASSWORD)
        ReportError(FileNameOf(archive), "Invalid password");
    else if (const QString text = HeaderResultText(readResult); !text.isEmpty())
        ReportError("", text);
    return false;
}
