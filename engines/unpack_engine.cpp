#include "engines/unpack_engine.h"

#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QFileInfo>
#include <string>
#include <unpack.h>

namespace {

QString OpenResultText(unsigned result) {
    switch (result) {
    case UNPACK_NO_MEMORY:
        return "Not enough memory";
    case UNPACK_BAD_DATA:
        return "Archive data broken";
    case UNPACK_BAD_ARCHIVE:
        return "File is not a valid archive";
    case UNPACK_EOPEN:
        return "File open error";
    default:
        return {};
    }
}

QString ProcessResultText(int result) {
    switch (result) {
    case UNPACK_NO_MEMORY:
        return "Not enough memory";
    case UNPACK_BAD_DATA:
        return "Archive data broken";
    case UNPACK_EWRITE:
        return "Write error";
    default:
        return {};
    }
}

struct FileState {
    std::int64_t size = -1;
    std::int64_t time = -1;
};

FileState StateOf(const QString& archive) {
    const QFileInfo info(archive);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

} // namespace

UnpackEngine& TheUnpackEngine() {
    static UnpackEngine engine;
    return engine;
}

bool UnpackEngine::Load() {
    library_ = platform::LoadLibrary("UNPACK.DLL");
    if (!library_)
        return false;
    loaded_ = platform::ResolveProc(library_, "UnpackOpenArchive", openArchive_) &
              platform::ResolveProc(library_, "UnpackCloseArchive", closeArchive_) &
              platform::ResolveProc(library_, "UnpackReadHeader", readHeader_) &
              platform::ResolveProc(library_, "UnpackProcessFile", processFile_) &
              platform::ResolveProc(library_, "UnpackSetOverwrite", setOverwrite_) &
              platform::ResolveProc(library_, "UnpackLastError", lastError_);
    if (!platform::ResolveProc(library_, "UnpackSetKeepBoth", setKeepBoth_) ||
        !platform::ResolveProc(library_, "UnpackWrittenName", writtenName_))
        setKeepBoth_ = nullptr;
    return loaded_;
}

void UnpackEngine::Unload() {
    platform::FreeLibrary(library_);
    library_ = nullptr;
    loaded_ = false;
}

bool UnpackEngine::Probe(const QString& archive) {
    if (!loaded_)
        return false;
    const std::string path = platform::PathBytes(archive);
    UnpackOpenData open{};
    open.ArcName = path.c_str();
    open.OpenMode = UNPACK_OM_LIST;
    void* handle = openArchive_(&open);
    if (handle)
        closeArchive_(handle);
    // A damaged archive of a kind read here is still one of those kinds, and so is a cabinet
    // whose set lacks a member.
    return open.OpenResult == UNPACK_SUCCESS || open.OpenResult == UNPACK_BAD_DATA ||
           open.OpenResult == UNPACK_EVOLUME;
}

bool UnpackEngine::List(const QString& archive, const QString& destination) {
    return Run(kList, archive, destination);
}

// The list step read every entry's data through (a compressed stream cannot be listed without
// decompressing all of it): unless the archive changed since, the test has nothing left to do.
bool UnpackEngine::Test(const QString& archive, const QString& destination) {
    const FileState now = StateOf(archive);
    if (archive == listedArchive_ && now.size == listedSize_ && now.time == listedTime_) {
        SetArchiveRange(0, fileCount_);
        SetArchivePosition(fileCount_);
        return true;
    }
    return Run(kTest, archive, destination);
}

bool UnpackEngine::Extract(const QString& archive, const QString& destination) {
    listedArchive_.clear();
    return Run(kExtract, archive, destination);
}

bool UnpackEngine::KeepsExistingTarget(const QString& target, bool nameWhole) {
    const bool exists = nameWhole && FileExists(target);
    if (exists || !nameWhole)
        overwrite_ = OverwriteEnabled();
    return exists && !overwrite_;
}

void UnpackEngine::ReportFailure(void* handle, int result) {
    QString text = ProcessResultText(result);
    const QString reason = QString::fromUtf8(lastError_(handle));
    if (!reason.isEmpty())
        text += text.isEmpty() ? reason : ": " + reason;
    ReportError("", text);
}

int UnpackEngine::ExtractEntry(void* handle, const QString& name, bool nameWhole, bool isFile,
                               const QString& destination, const std::string& folder) {
    int result = UNPACK_SUCCESS;
    if (IsUnsafeEntryName(name)) {
        result = processFile_(handle, UNPACK_SKIP, nullptr);
        ReportError("", "Unsafe path not extracted: " + name);
    } else if (!IsExtractAllowed(name)) {
        if (isFile)
            ReportError(name, "Matched mask not to extract");
        result = processFile_(handle, UNPACK_SKIP, nullptr);
    } else if (!keepBoth_ && KeepsExistingTarget(destination + name, nameWhole)) {
        result = processFile_(handle, UNPACK_SKIP, nullptr);
        if (isFile)
            ReportError(name, "File already exists");
    } else {
        setOverwrite_(handle, !keepBoth_ && overwrite_ ? 1 : 0);
        result = processFile_(handle, UNPACK_EXTRACT, folder.c_str());
        const QString reason = QString::fromUtf8(lastError_(handle));
        switch (result) {
        case UNPACK_SUCCESS:
            if (isFile)
                ReportItem(keepBoth_ && *writtenName_(handle)
                               ? QString::fromUtf8(writtenName_(handle))
                               : name);
            break;
        case UNPACK_EXISTS:
            result = UNPACK_SUCCESS;
            if (isFile)
                ReportError(name, "File already exists");
            break;
        case UNPACK_UNSAFE:
            result = UNPACK_SUCCESS;
            ReportError("", "Unsafe path not extracted: " + name);
            break;
        case UNPACK_SPECIAL:
            result = UNPACK_SUCCESS;
            ReportError("", "Special file not extracted: " + name);
            break;
        case UNPACK_ECREATE:
            result = UNPACK_SUCCESS;
            ReportError("", "Cannot create file: " + name +
                                (reason.isEmpty() ? "" : " (" + reason + ")"));
            break;
        case UNPACK_EWRITE:
            result = UNPACK_SUCCESS;
            ReportError("", "Write error: " + name + (reason.isEmpty() ? "" : " (" + reason + ")"));
            break;
        default:
            break;
        }
    }
    if (isFile)
        AdvanceArchiveProgress(1);
    return result;
}

bool UnpackEngine::Run(Step step, const QString& archive, const QString& destination) {
    const std::string path = platform::PathBytes(archive);
    UnpackOpenData open{};
    open.ArcName = path.c_str();
    open.OpenMode = step == kExtract ? UNPACK_OM_EXTRACT : UNPACK_OM_LIST;
    if (step == kList)
        listedArchive_.clear();
    const FileState before = StateOf(archive);
    void* handle = openArchive_(&open);
    if (open.OpenResult == UNPACK_EVOLUME && handle) {
        // Named as the other engines name a volume that is not there.
        ReportError(FileNameOf(platform::PathFromBytes(lastError_(handle))), "Cannot find archive");
        closeArchive_(handle);
        return false;
    }
    if (open.OpenResult != UNPACK_SUCCESS) {
        QString text = OpenResultText(open.OpenResult);
        if (handle) {
            const QString reason = QString::fromUtf8(lastError_(handle));
            if (!reason.isEmpty())
                text += ": " + reason;
            closeArchive_(handle);
        }
        ReportError("", text);
        return false;
    }

    if (step == kList) {
        fileCount_ = 0;
        topLevel_.Clear();
    }
    std::string folder;
    if (step == kExtract) {
        overwrite_ = OverwriteEnabled();
        folder = platform::PathBytes(destination);
        keepBoth_ = setKeepBoth_ && KeepBothEnabled();
        if (keepBoth_)
            setKeepBoth_(handle, 1);
    }
    SetArchiveRange(0, fileCount_);
    SetArchivePosition(0);

    UnpackHeaderData header{};
    int readResult = UNPACK_SUCCESS;
    while ((readResult = readHeader_(handle, &header)) == UNPACK_SUCCESS) {
        const QString name = QString::fromUtf8(header.FileName);
        const bool isFile = header.Type != UNPACK_TYPE_FOLDER;
        if (StopRequested) {
            closeArchive_(handle);
            return false;
        }
        int result = UNPACK_SUCCESS;
        if (step == kExtract) {
            result = ExtractEntry(handle, name, HoldsWhole(header.FileName), isFile, destination,
                                  folder);
        } else {
            // Listing reads the data too: the checks of a compressed stream need all of it.
            result = processFile_(handle, UNPACK_TEST, nullptr);
            if (isFile && step == kTest)
                AdvanceArchiveProgress(1);
            if (step == kList) {
                if (isFile)
                    ++fileCount_;
                topLevel_.Add(name);
            }
        }
        if (result != UNPACK_SUCCESS) {
            ReportFailure(handle, result);
            closeArchive_(handle);
            return false;
        }
    }
    if (readResult != UNPACK_END_ARCHIVE) {
        ReportFailure(handle, readResult);
        closeArchive_(handle);
        return false;
    }
    closeArchive_(handle);
    if (step == kList && StateOf(archive).size == before.size) {
        listedArchive_ = archive;
        listedSize_ = before.size;
        listedTime_ = before.time;
    }
    return true;
}
