#include "engines/rar_engine.h"

#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unrar.h>
#include <utility>

namespace {

constexpr unsigned kCommentBufferSize = 16384;
constexpr unsigned kFolderAttribute = 0x10;

PasswordCache rarPasswords;
std::array<char, kCommentBufferSize> commentBuffer;
// Where the library puts the name an entry was written under, with "Keep Both".
std::array<char, 4096> writtenName;

// The volume that holds the entry, for the password prompt. A path cut short in the header
// leaves the prompt naming the archive as listed.
QString VolumeOf(const RARHeaderData& header, const QString& archive) {
    return HoldsWhole(header.ArcName) ? platform::PathFromBytes(header.ArcName) : archive;
}

// The entry's name in the rows that say why it failed; a name cut to the header's field says so.
QString ShownName(const RARHeaderData& header) {
    const QString name = QString::fromUtf8(header.FileName);
    return HoldsWhole(header.FileName) ? name : name + u'\u2026';
}

// Why an entry could not be tested or written; systemError is errno as the library left it.
QString EntryFailure(int result, int systemError) {
    switch (result) {
    case ERAR_BAD_DATA:
        return "CRC mismatch or damaged data";
    case ERAR_LARGE_DICT:
        return "Dictionary size too large";
    case ERAR_NO_MEMORY:
        return "Not enough memory";
    case ERAR_UNKNOWN_FORMAT:
        return "Unknown compression method";
    case ERAR_EREAD:
        return "Read error";
    case ERAR_EWRITE:
    case ERAR_ECLOSE:
    case ERAR_ECREATE:
        if (systemError != 0)
            return QString::fromLocal8Bit(std::strerror(systemError));
        return result == ERAR_EWRITE ? "Write error" : "File close error";
    default:
        return "Unknown error";
    }
}

QString OpenResultText(unsigned result) {
    switch (result) {
    case ERAR_NO_MEMORY:
        return "Not enough memory";
    case ERAR_BAD_DATA:
        return "Archive header broken";
    case ERAR_BAD_ARCHIVE:
        return "File is not a valid archive";
    case ERAR_EOPEN:
        return "File open error";
    default:
        return {};
    }
}

QString ProcessResultText(int result) {
    switch (result) {
    case ERAR_BAD_DATA:
        return "Archive header broken";
    case ERAR_BAD_ARCHIVE:
        return "File is not a valid archive";
    case ERAR_UNKNOWN_FORMAT:
        return "Unknown archive format";
    case ERAR_EOPEN:
        return "Volume open error";
    case ERAR_ECLOSE:
        return "File close error";
    case ERAR_EREAD:
        return "Read error";
    case ERAR_EWRITE:
        return "Write error";
    default:
        return {};
    }
}

int VolumeRoutine(char* archiveName, int mode) {
    const VolumeRequest request = mode == RAR_VOL_ASK      ? VolumeRequest::Missing
                                  : mode == RAR_VOL_NOTIFY ? VolumeRequest::MovingOn
                                                           : VolumeRequest::Other;
    return AnswerVolumeRequest(platform::PathFromBytes(archiveName), request);
}

// Volumes a password check needs are taken where they are, and no row names them.
int SilentVolumeRoutine(char* archiveName, int mode) {
    return mode != RAR_VOL_ASK || FileExists(QString::fromUtf8(archiveName)) ? 1 : 0;
}

} // namespace

RarEngine& TheRarEngine() {
    static RarEngine engine;
    return engine;
}

bool RarEngine::Load() {
    library_ = platform::LoadLibrary("UNRAR.DLL");
    if (!library_)
        return false;
    setProcessDataProc_ = platform::GetProcAddress(library_, "RARSetProcessDataProc");
    const bool all = platform::ResolveProc(library_, "RAROpenArchive", openArchive_) &
                     platform::ResolveProc(library_, "RARCloseArchive", closeArchive_) &
                     platform::ResolveProc(library_, "RARReadHeader", readHeader_) &
                     platform::ResolveProc(library_, "RARProcessFile", processFile_) &
                     platform::ResolveProc(library_, "RARSetChangeVolProc", setChangeVolProc_) &
                     platform::ResolveProc(library_, "RARSetPassword", setPassword_);
    platform::ResolveProc(library_, "RARSetOverwrite", setOverwrite_);
    platform::ResolveProc(library_, "RARSetKeepBoth", setKeepBoth_);
    if (platform::ResolveProc(library_, "RARSetStaging", setStaging_) && all)
        setStaging_(1);
    loaded_ = all;
    return loaded_;
}

void RarEngine::Unload() {
    CloseProbed();
    platform::FreeLibrary(library_);
    library_ = nullptr;
    loaded_ = false;
}

bool RarEngine::Probe(const QString& archive) {
    CloseProbed();
    std::string path = platform::PathBytes(archive);
    const auto stamp = platform::StampOf(path);
    RAROpenArchiveData open{};
    open.ArcName = path.data();
    open.OpenMode = RAR_OM_LIST;
    open.CmtBuf = commentBuffer.data();
    open.CmtBufSize = kCommentBufferSize;
    void* handle = openArchive_(&open);
    // Encrypted headers: a RAR archive that needs its password before anything can be read.
    const bool isRar = open.OpenResult == ERAR_SUCCESS ||
                       (open.OpenResult == ERAR_MISSING_PASSWORD && handle != nullptr);
    if (isRar && stamp)
        probed_ = Probed{handle, path, *stamp, open.OpenResult};
    else if (handle)
        closeArchive_(handle);
    return isRar;
}

void RarEngine::CloseProbed() {
    if (probed_.handle)
        closeArchive_(probed_.handle);
    probed_ = Probed{};
}

void* RarEngine::TakeProbed(const std::string& path, unsigned& openResult) {
    Probed probed = std::exchange(probed_, Probed{});
    if (probed.handle && probed.path == path && platform::StampOf(path) == probed.stamp) {
        openResult = probed.openResult;
        return probed.handle;
    }
    if (probed.handle)
        closeArchive_(probed.handle);
    return nullptr;
}

bool RarEngine::PasswordFits(const QString& archive, const QString& password) {
    std::string path = archive.toStdString();
    std::string bytes = password.toStdString();
    RAROpenArchiveData open{};
    open.ArcName = path.data();
    open.OpenMode = RAR_OM_EXTRACT;
    void* handle = openArchive_(&open);
    const bool headersEncrypted = open.OpenResult == ERAR_MISSING_PASSWORD;
    if (!handle)
        return false;
    if (open.OpenResult != ERAR_SUCCESS && !headersEncrypted) {
        closeArchive_(handle);
        return false;
    }
    setChangeVolProc_(handle, SilentVolumeRoutine);
    setPassword_(handle, bytes.data());
    // Headers that open say yes for an archive without encrypted data; otherwise the first
    // encrypted entry decides: RAR 5 by its check value before any data, older ones by a test.
    RARHeaderData header{};
    bool fits = false;
    int result = ERAR_SUCCESS;
    while ((result = readHeader_(handle, &header)) == ERAR_SUCCESS) {
        if ((header.Flags & RHDF_ENCRYPTED) && !(header.Flags & RHDF_SPLITBEFORE)) {
            fits = processFile_(handle, RAR_TEST, nullptr, nullptr) == ERAR_SUCCESS;
            break;
        }
        if (processFile_(handle, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS)
            break;
    }
    if (result == ERAR_END_ARCHIVE)
        fits = headersEncrypted;
    closeArchive_(handle);
    return fits;
}

bool RarEngine::List(const QString& archive, const QString& destination) {
    return Run(kList, archive, destination);
}

bool RarEngine::Test(const QString& archive, const QString& destination) {
    const bool passed = Run(kTest, archive, destination);
    if (!passed || StopRequested)
        DropStaged();
    return passed;
}

bool RarEngine::Extract(const QString& archive, const QString& destination) {
    const bool done = Run(kExtract, archive, destination);
    DropStaged();
    return done;
}

void RarEngine::DropStaged() const {
    if (setStaging_)
        setStaging_(1);
}

bool RarEngine::KeepsExistingTarget(const std::string& folder, std::string_view name,
                                    bool nameWhole) {
    bool exists = false;
    if (nameWhole) {
        target_.assign(folder).append(name);
        exists = FileExistsAt(target_);
    }
    if (exists || !nameWhole)
        overwrite_ = OverwriteEnabled();
    return exists && !overwrite_;
}

int RarEngine::ExtractEntry(void* handle, std::string_view name, bool nameWhole, bool isFile,
                            std::string& folder, int& systemError) {
    int result = ERAR_SUCCESS;
    if (IsUnsafeEntryNameBytes(name)) {
        result = processFile_(handle, RAR_SKIP, nullptr, nullptr);
        ReportError("", "Unsafe path not extracted: " + Utf8Text(name));
    } else if (!IsExtractAllowedBytes(name)) {
        if (isFile)
            ReportError(Utf8Text(name), "Matched mask not to extract");
        result = processFile_(handle, RAR_SKIP, nullptr, nullptr);
    } else if (!keepBoth_ && KeepsExistingTarget(folder, name, nameWhole)) {
        result = processFile_(handle, RAR_SKIP, nullptr, nullptr);
        if (isFile)
            ReportError(Utf8Text(name), "File already exists");
    } else {
        // The look above may be outdated by the time the file is created: the library decides,
        // for a new target with the value the step last read.
        if (setOverwrite_)
            setOverwrite_(handle, overwrite_ ? 1 : 0);
        result = processFile_(handle, RAR_EXTRACT, folder.data(), nullptr);
        systemError = errno;
        // Reported once the library has said whether it could write the file.
        if (result == ERAR_EXISTS) {
            result = ERAR_SUCCESS;
            if (isFile)
                ReportError(Utf8Text(name), "File already exists");
        } else if (isFile && result == ERAR_ECREATE) {
            const QString shown = nameWhole ? Utf8Text(name) : Utf8Text(name) + u'\u2026';
            ReportError(
                "", "Cannot create file: " + shown +
                        (systemError ? " (" + EntryFailure(result, systemError) + ")" : QString()));
        } else if (isFile && result == ERAR_SUCCESS && keepBoth_ && writtenName[0]) {
            ReportItem(QString::fromUtf8(writtenName.data()));
        } else if (isFile && result == ERAR_SUCCESS) {
            ReadUtf8Into(entryText_, name);
            ReportItem(entryText_);
        }
    }
    if (isFile)
        AdvanceArchiveProgress(1);
    return result;
}

bool RarEngine::Run(Step step, const QString& archive, const QString& destination) {
    std::string path = platform::PathBytes(archive);
    RAROpenArchiveData open{};
    open.ArcName = path.data();
    open.CmtBuf = commentBuffer.data();
    open.CmtBufSize = kCommentBufferSize;
    // The test step reads the data too, so that a passed test has really checked it.
    open.OpenMode = step == kList ? RAR_OM_LIST : RAR_OM_EXTRACT;
    if (step == kList)
        rarPasswords.Clear();

    void* handle = step == kList ? TakeProbed(path, open.OpenResult) : nullptr;
    if (!handle)
        handle = openArchive_(&open);
    const auto fits = [&](const QString& password) { return PasswordFits(archive, password); };
    // Encrypted headers are read with the password of the archive, asked as for an entry.
    if (open.OpenResult == ERAR_MISSING_PASSWORD && handle != nullptr) {
        const auto password = rarPasswords.Obtain(archive, fits);
        if (!password) {
            // The refused prompt (or the Stop that ended it) has said all there is to say.
            closeArchive_(handle);
            return false;
        }
        std::string bytes = password->toStdString();
        setPassword_(handle, bytes.data());
        open.OpenResult = ERAR_SUCCESS;
    }
    if (open.OpenResult != ERAR_SUCCESS) {
        ReportError("", OpenResultText(open.OpenResult));
        if (handle)
            closeArchive_(handle);
        return false;
    }
    setChangeVolProc_(handle, VolumeRoutine);

    RARHeaderData header{};
    if (step != kExtract) {
        header.CmtBuf = commentBuffer.data();
        header.CmtBufSize = kCommentBufferSize;
    }
    if (step == kList)
        fileCount_ = 0;
    std::string folder = platform::PathBytes(destination);
    // The test keeps what it decodes while every entry it met could be checked.
    bool staging = step == kTest && setStaging_ && !folder.empty();
    // An entry the test cannot check: the extraction decodes the others again as well.
    const auto leaveOut = [&] {
        testCheckedEveryEntry_ = false;
        staging = false;
        DropStaged();
    };
    if (step == kExtract) {
        overwrite_ = OverwriteEnabled();
        keepBoth_ = setKeepBoth_ && KeepBothEnabled();
        if (keepBoth_)
            setKeepBoth_(handle, writtenName.data(), static_cast<unsigned>(writtenName.size()));
    }
    SetArchiveRange(0, fileCount_);
    SetArchivePosition(0);

    if (step == kList) {
        settled_.clear();
        topLevel_.Clear();
    }
    if (step == kTest)
        testCheckedEveryEntry_ = true;
    int readResult = ERAR_SUCCESS;
    for (int entry = 0; (readResult = readHeader_(handle, &header)) == ERAR_SUCCESS; ++entry) {
        const std::string_view name(header.FileName);
        const bool isFile = (header.FileAttr & ~kFolderAttribute) != 0;
        // A set given by a later volume: the entry that began before it cannot be had.
        if (step == kList && (header.Flags & RHDF_SPLITBEFORE)) {
            ReportError("", "Starts in a previous volume: " + ShownName(header));
            Settle(entry);
        }
        if (!Settled(entry) && (header.Flags & RHDF_ENCRYPTED)) {
            if (const auto password = rarPasswords.Obtain(VolumeOf(header, archive), fits)) {
                std::string bytes = password->toStdString();
                setPassword_(handle, bytes.data());
            } else {
                Settle(entry); // "Password required" is its row
            }
        }
        if (StopRequested) {
            closeArchive_(handle);
            return false;
        }
        int result = ERAR_SUCCESS;
        int systemError = 0;
        if (step != kList && Settled(entry)) {
            if (step == kTest)
                leaveOut();
            result = processFile_(handle, RAR_SKIP, nullptr, nullptr);
            if (isFile)
                AdvanceArchiveProgress(1);
        } else if (step == kExtract) {
            const bool nameWhole = HoldsWhole(header.FileName);
            result = ExtractEntry(handle, name, nameWhole, isFile, folder, systemError);
        } else if (step == kTest) {
            result = processFile_(handle, RAR_TEST, staging ? folder.data() : nullptr, nullptr);
            systemError = errno;
            if (isFile)
                AdvanceArchiveProgress(1);
        } else {
            result = processFile_(handle, RAR_SKIP, nullptr, nullptr);
            if (isFile)
                ++fileCount_;
            topLevel_.AddBytes(name);
        }
        // An entry its password does not open costs that entry, not the archive's others.
        if (result == ERAR_BAD_PASSWORD || result == ERAR_MISSING_PASSWORD) {
            if (isFile && result == ERAR_BAD_PASSWORD)
                ReportError(Utf8Text(name), "Invalid password");
            Settle(entry);
            if (step == kTest)
                leaveOut();
            continue;
        }
        if (result != ERAR_SUCCESS && result != ERAR_ECREATE) {
            if (step == kExtract)
                ReportError("", ProcessResultText(result));
            // A missing volume was named when the library asked for it.
            if (step != kList && result != ERAR_EOPEN)
                ReportError("", EntryFailure(result, systemError) + ": " + ShownName(header));
            closeArchive_(handle);
            return false;
        }
    }
    closeArchive_(handle);
    switch (readResult) {
    case ERAR_END_ARCHIVE:
        return true;
    case ERAR_BAD_DATA:
        ReportError("", "Archive header broken");
        return false;
    case ERAR_BAD_PASSWORD:
    case ERAR_MISSING_PASSWORD:
        // Headers no password opened; a cancelled prompt has said "Password required".
        if (rarPasswords.Cached() != kCanceled)
            ReportError(FileNameOf(archive), "Invalid password");
        return false;
    case ERAR_EOPEN:
        return false; // the missing volume was named when the library asked for it
    default:
        ReportError("", ProcessResultText(readResult));
        return false;
    }
}

bool RarEngine::Settled(int entry) const {
    return entry < static_cast<int>(settled_.size()) && settled_[static_cast<std::size_t>(entry)];
}

void RarEngine::Settle(int entry) {
    if (entry >= static_cast<int>(settled_.size()))
        settled_.resize(static_cast<std::size_t>(entry) + 1);
    settled_[static_cast<std::size_t>(entry)] = true;
}
