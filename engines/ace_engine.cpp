#include "engines/ace_engine.h"

#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QDir>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unacev2.h>
#include <utility>

namespace {

constexpr std::size_t kFileListSize = 40960;
constexpr std::uint32_t kFolderAttribute = ACE_ATTRIBUTE_DIRECTORY;

using InitDll = int32_t (*)(const AceInitRecord*);
using ReadArchiveData = int32_t (*)(const char*, AceArchiveInfo*);
using ListArchive = int32_t (*)(const char*, const AceListRecord*);
using TestArchive = int32_t (*)(const char*, const AceTestRecord*);
using ExtractArchive = int32_t (*)(const char*, const AceExtractRecord*);
using SetStaging = void (*)(const char*);

struct EntryPoints {
    InitDll init = nullptr;
    ReadArchiveData readArchiveData = nullptr; // required, never called
    ListArchive list = nullptr;
    TestArchive test = nullptr;
    ExtractArchive extract = nullptr;
    SetStaging setStaging = nullptr; // our library's own, optional
};

// Process-wide, as the library calls back into it on the worker thread during one operation.
EntryPoints entryPoints;
const std::array<char, kFileListSize> fileList{}; // empty: every entry
std::string temporaryFolder;
PasswordCache acePasswords;
std::string passwordBytes; // what the library's password pointer points into
QString aceDestination;
bool keepBoth = false; // asked of the library in the current extraction
int fileCount = 0;
int excludedCount = 0;
TopLevelNames topLevel;
QString entryText; // the name of an entry's row, made again in the same buffer for every entry
// What the current operation's password requests came to. ACE cannot tell a wrong password
// from damaged data: encrypted entries that fail to decode after a request are put down to the
// password, which is what the user can do something about.
enum class PasswordOutcome { NotAsked, Given, Refused };
PasswordOutcome passwordOutcome = PasswordOutcome::NotAsked;
// The probe tests every entry: when that passed without a password, and the file is still as it
// was, the Test phase takes its verdict instead of decoding the archive again.
struct ProbedTest {
    std::string path;
    platform::FileStamp stamp;
    int files = 0;
};
std::optional<ProbedTest> probedTest;
int testedFiles = 0; // by the current test
// The current operation met an entry whose contents fail their CRC: the archive's headers were
// read, so it is an ACE archive, if a damaged one.
bool entryDamaged = false;

// Earlier passwords are checked before an operation, as the library asks from inside one: a
// survey lists the archive until an encrypted entry shows, a check tests with the candidate
// until the first encrypted entry has passed. Neither reports anything; any error is a no.
constexpr std::uint32_t kEncryptedEntry = 0x4000;
enum class Quiet { No, Survey, Check };
Quiet quiet = Quiet::No;
bool quietSawEncrypted = false;
bool quietFailed = false;
std::string candidateBytes;

QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// An archive's or a target's path, whose bytes are the file system's.
QString Path(const char* text) {
    return text ? platform::PathFromBytes(text) : QString();
}

// The entry's name as the library hands it, in UTF-8; empty without one.
std::string_view EntryName(const AceCallbackRecord* record) {
    return record->entry && record->entry->name ? record->entry->name : "";
}

bool IsFile(const AceEntryData* entry) {
    return (entry->attributes & ~kFolderAttribute) != 0;
}

QString ResultText(int32_t result) {
    switch (result) {
    case ACE_RESULT_NO_MEMORY:
        return "Insufficient memory";
    case ACE_RESULT_NO_FILES:
        return "No files specified";
    case ACE_RESULT_NOT_FOUND:
        return "Cannot find archive";
    case ACE_RESULT_DISK_FULL:
        return "Disk full";
    case ACE_RESULT_CANNOT_OPEN:
        return "Cannot open archive";
    case ACE_RESULT_READ_ERROR:
        return "Read error";
    case ACE_RESULT_WRITE_ERROR:
        return "Write error";
    case ACE_RESULT_INVALID_CALL:
        return "Invalid command";
    case ACE_RESULT_CRC_ERROR:
        return "CRC Error";
    case ACE_RESULT_OTHER:
        return "Other error";
    case ACE_RESULT_FILE_EXISTS:
        return "File already exists";
    case ACE_RESULT_USER_BREAK:
        return "User break";
    default:
        return {};
    }
}

bool FailedForThePassword(int32_t result) {
    return result == ACE_RESULT_CRC_ERROR && passwordOutcome != PasswordOutcome::NotAsked;
}

bool Finish(int32_t result, const QString& archive) {
    if (FailedForThePassword(result)) {
        // A refused prompt was reported as "Password required" when it was refused.
        if (passwordOutcome == PasswordOutcome::Given)
            ReportError(FileNameOf(archive), "Invalid password");
    } else if (result != ACE_RESULT_OK && !(result == ACE_RESULT_USER_BREAK && StopRequested)) {
        ReportError("", ResultText(result)); // the user's own Stop is no error
    }
    return result == ACE_RESULT_OK;
}

// The row that names the entry an entry error was about, after the error's own row; the system's
// reason where the library left one.
int32_t NameFailedEntry(const AceCallbackRecord* record, const QString& why, int systemError) {
    if (record->entry && record->entry->name)
        ReportError("", (systemError ? QString::fromLocal8Bit(std::strerror(systemError)) : why) +
                            ": " + Utf8(record->entry->name));
    return ACE_ANSWER_OK;
}

int32_t InfoRoutine(AceCallbackRecord*) {
    return StopRequested ? ACE_ANSWER_CANCEL : ACE_ANSWER_OK;
}

// Errors the routine reports, by record type and code, and the answer it gives.
int32_t ErrorRoutine(AceCallbackRecord* record) {
    const int systemError = errno;
    if (quiet != Quiet::No) {
        quietFailed = true;
        return ACE_ANSWER_CANCEL;
    }
    const auto unknown = [] {
        ReportError("", "Unknown error");
        return ACE_ANSWER_CANCEL;
    };
    const auto report = [](const QString& subject, const char* message, int32_t answer) {
        ReportError(subject, message);
        return answer;
    };
    switch (record->type) {
    case ACE_RECORD_GLOBAL:
        if (StopRequested)
            return ACE_ANSWER_CANCEL;
        if (record->code == ACE_ERROR_MEMORY)
            return report("", "Not enough memory", ACE_ANSWER_OK);
        if (record->code == ACE_ERROR_SPACE)
            return report("", "Not enough space", ACE_ANSWER_OK);
        return unknown();
    case ACE_RECORD_ARCHIVE:
        if (StopRequested)
            return ACE_ANSWER_CANCEL;
        switch (record->code) {
        case ACE_ERROR_AV:
            return report("", "Invalid AV?", ACE_ANSWER_CANCEL);
        case ACE_ERROR_ARCHIVE_MISSING:
            return report(
                FileNameOf(Path(record->archive ? record->archive->archiveName : nullptr)),
                "Cannot find archive", ACE_ANSWER_CANCEL);
        case ACE_ERROR_READ:
            return report("", "File read error", ACE_ANSWER_CANCEL);
        case ACE_ERROR_BROKEN:
            if (passwordOutcome != PasswordOutcome::NotAsked) // reported at the end
                return ACE_ANSWER_CANCEL;
            return report("", "Archive broken", ACE_ANSWER_CANCEL);
        case ACE_ERROR_NO_FILES:
            return report("", "No files specified", ACE_ANSWER_CANCEL);
        case ACE_ERROR_NOT_ACE:
            return report("", "Not an ACE file", ACE_ANSWER_CANCEL);
        case ACE_ERROR_VERSION:
            return report("", "Wrong DLL version", ACE_ANSWER_CANCEL);
        default:
            return unknown();
        }
    case ACE_RECORD_ENTRY:
        switch (record->code) {
        case ACE_ERROR_DESTINATION:
            return report("", "Cannot extract into folder", ACE_ANSWER_OK);
        case ACE_ERROR_WRITE:
            report("", "File write error", ACE_ANSWER_OK);
            return NameFailedEntry(record, "Write error", systemError);
        case ACE_ERROR_OPEN:
            report("", "File open error", ACE_ANSWER_OK);
            return NameFailedEntry(record, "Cannot open file for writing", systemError);
        case ACE_ERROR_METHOD:
            report("", "Wrong DLL version", ACE_ANSWER_OK);
            return NameFailedEntry(record, "Unknown compression method", 0);
        case ACE_ERROR_DISK_SPACE:
            report("", "Not enough space", ACE_ANSWER_OK);
            return NameFailedEntry(record, "No space left on device", systemError);
        case ACE_ERROR_CREATE:
            report("", "Cannot create file", ACE_ANSWER_OK);
            return NameFailedEntry(record, "Cannot create file", systemError);
        case ACE_ERROR_CRC:
            // After a password request it is put down to the password, at the end.
            entryDamaged = true;
            if (passwordOutcome != PasswordOutcome::NotAsked)
                return ACE_ANSWER_OK;
            return NameFailedEntry(record, "CRC mismatch or damaged data", 0);
        default:
            return unknown();
        }
    case 3:
    case 4:
    case 5:
        return record->code == 0 ? ACE_ANSWER_OK : unknown();
    default:
        return ACE_ANSWER_CANCEL;
    }
}

int32_t EntryRequest(AceCallbackRecord* record) {
    const QString target = Path(record->entry ? record->entry->targetPath : nullptr);
    const QString name = target.mid(aceDestination.size());
    if (record->code == ACE_REQUEST_OVERWRITE) {
        if (OverwriteEnabled())
            return ACE_ANSWER_OK;
        ReportError(name, "File already exists");
        return ACE_ANSWER_NO;
    }
    if (record->code == ACE_REQUEST_PASSWORD && quiet == Quiet::Check) {
        if (record->global)
            record->global->password = candidateBytes.c_str();
        return ACE_ANSWER_OK;
    }
    if (record->code == ACE_REQUEST_PASSWORD) {
        const QString archive = Path(record->archive ? record->archive->archiveName : nullptr);
        const auto password = acePasswords.Obtain(archive);
        passwordOutcome = password ? PasswordOutcome::Given : PasswordOutcome::Refused;
        if (password) {
            passwordBytes = password->toStdString();
            if (record->global)
                record->global->password = passwordBytes.c_str();
        }
        return ACE_ANSWER_OK;
    }
    ReportError("", "Unknown request");
    return ACE_ANSWER_CANCEL;
}

int32_t RequestRoutine(AceCallbackRecord* record) {
    switch (record->type) {
    case ACE_RECORD_GLOBAL:
        if (record->code != 0)
            ReportError("", "Unknown request");
        return ACE_ANSWER_CANCEL;
    case ACE_RECORD_ARCHIVE:
        if (record->code == ACE_REQUEST_VOLUME) {
            ReportArchive(Path(record->archive ? record->archive->archiveName : nullptr), "");
            return ACE_ANSWER_OK;
        }
        ReportError("", "Unknown request");
        return ACE_ANSWER_CANCEL;
    case ACE_RECORD_ENTRY:
        return EntryRequest(record);
    case 3:
        if (record->code == 0)
            return ACE_ANSWER_OK;
        ReportError("", "Unknown request");
        return ACE_ANSWER_CANCEL;
    default:
        return ACE_ANSWER_CANCEL;
    }
}

// The entry's row waits until its file is in place (EntryDone); a kept target is reported by
// the overwrite request.
void ExtractingEntry(std::string_view name) {
    // The masks first: they decide alone for almost every entry, and a look costs a path walk.
    if (!IsExtractAllowedBytes(name)) {
        const QString text = Utf8Text(name);
        if (!FileExists(aceDestination + text)) {
            ReportError(text, "Matched masks not to extract");
            ++excludedCount;
            return;
        }
    }
    AdvanceArchiveProgress(1);
}

int32_t EntryBegins(AceCallbackRecord* record) {
    if (StopRequested)
        return ACE_ANSWER_CANCEL;
    const std::string_view name = EntryName(record);
    if (record->entry && record->operation == ACE_OPERATION_LIST)
        topLevel.AddBytes(name);
    if (!record->entry || !IsFile(record->entry))
        return ACE_ANSWER_OK;
    // The library reads nothing of such an entry; listing names it once.
    if (record->entry->flags & ACE_ENTRY_CONTINUED) {
        if (record->operation == ACE_OPERATION_LIST)
            ReportError("", "Starts in a previous volume: " + Utf8Text(name));
        return ACE_ANSWER_OK;
    }
    switch (record->operation) {
    case ACE_OPERATION_LIST:
        if (!IsExtractAllowedBytes(name))
            ++excludedCount;
        ++fileCount;
        break;
    case ACE_OPERATION_TEST:
        ++testedFiles;
        AdvanceArchiveProgress(1);
        break;
    case ACE_OPERATION_EXTRACT:
        if (IsUnsafeEntryNameBytes(name)) {
            ReportError("", "Unsafe path not extracted: " + Utf8Text(name));
            return ACE_ANSWER_NO;
        }
        ExtractingEntry(name);
        break;
    default:
        break;
    }
    return ACE_ANSWER_OK;
}

int32_t EntryDone(AceCallbackRecord* record) {
    if (!record->entry || !IsFile(record->entry) || record->operation != ACE_OPERATION_EXTRACT)
        return ACE_ANSWER_OK;
    // Keeping both, the target path names the file as written.
    if (keepBoth) {
        ReportItem(Utf8(record->entry->targetPath).mid(aceDestination.size()));
        return ACE_ANSWER_OK;
    }
    ReadUtf8Into(entryText, EntryName(record));
    ReportItem(entryText);
    return ACE_ANSWER_OK;
}

int32_t QuietEntryBegins(const AceCallbackRecord* record) {
    if (StopRequested || (quiet == Quiet::Check && quietSawEncrypted))
        return ACE_ANSWER_CANCEL; // the encrypted entry before this one has passed
    if (record->entry && (record->entry->flags & kEncryptedEntry) &&
        !(record->entry->flags & ACE_ENTRY_CONTINUED)) {
        quietSawEncrypted = true;
        if (quiet == Quiet::Survey)
            return ACE_ANSWER_CANCEL;
    }
    return ACE_ANSWER_OK;
}

int32_t StateRoutine(AceCallbackRecord* record) {
    if (quiet != Quiet::No)
        return record->type == ACE_RECORD_ENTRY && record->code == ACE_STATE_ENTRY_BEGIN
                   ? QuietEntryBegins(record)
                   : ACE_ANSWER_OK;
    if (record->type == ACE_RECORD_ENTRY && record->code == ACE_STATE_ENTRY_BEGIN)
        return EntryBegins(record);
    if (record->type == ACE_RECORD_ENTRY && record->code == ACE_STATE_ENTRY_DONE)
        return EntryDone(record);
    return ACE_ANSWER_OK;
}

AceFileSelection Selection(const char* excludeList) {
    return AceFileSelection{"", fileList.data(), excludeList, 0};
}

bool HasEncryptedEntry(const std::string& path) {
    quiet = Quiet::Survey;
    quietSawEncrypted = false;
    quietFailed = false;
    AceListRecord list{};
    list.files = Selection("");
    entryPoints.list(path.c_str(), &list);
    quiet = Quiet::No;
    return quietSawEncrypted;
}

bool PasswordFits(const std::string& path, const QString& password) {
    quiet = Quiet::Check;
    quietSawEncrypted = false;
    quietFailed = false;
    candidateBytes = password.toStdString();
    AceTestRecord test{};
    test.files = Selection("");
    test.password = candidateBytes.c_str();
    const int32_t result = entryPoints.test(path.c_str(), &test);
    quiet = Quiet::No;
    return quietSawEncrypted && !quietFailed &&
           (result == ACE_RESULT_OK || result == ACE_RESULT_USER_BREAK);
}

// A test keeps what it decodes in the destination's file system, where the library can.
void StageInto(const QString& destination) {
    if (entryPoints.setStaging)
        entryPoints.setStaging(destination.isEmpty() ? nullptr
                                                     : platform::PathBytes(destination).c_str());
}

// The first of the run's passwords that opens an encrypted archive becomes its password.
void TryEarlierPasswords(const QString& archive) {
    const std::string path = archive.toStdString();
    if (AnyEarlierPasswords() && HasEncryptedEntry(path))
        acePasswords.TryEarlier(
            archive, [&](const QString& password) { return PasswordFits(path, password); });
}

} // namespace

AceEngine& TheAceEngine() {
    static AceEngine engine;
    return engine;
}

bool AceEngine::Load(const std::function<void(const QString& message)>& showMessage) {
    library_ = platform::LoadLibrary("UnAceV2.Dll");
    if (!library_)
        return false;
    if (!platform::ResolveProc(library_, "ACEInitDll", entryPoints.init) ||
        !platform::ResolveProc(library_, "ACEReadArchiveData", entryPoints.readArchiveData) ||
        !platform::ResolveProc(library_, "ACEList", entryPoints.list) ||
        !platform::ResolveProc(library_, "ACETest", entryPoints.test) ||
        !platform::ResolveProc(library_, "ACEExtract", entryPoints.extract)) {
        showMessage("\nCould not find function in UnAceV2.Dll!\n\n");
        return false;
    }
    platform::ResolveProc(library_, "ACESetStaging", entryPoints.setStaging);
    // The system's folder for temporary files stands in for the design's fixed one.
    temporaryFolder = QDir::tempPath().toStdString();
    AceInitRecord init{};
    init.headerSearchSize = 0x1FFFF;
    init.bufferSize = 0x2FFFF;
    init.tempFolder = temporaryFolder.c_str();
    init.infoRoutine = InfoRoutine;
    init.errorRoutine = ErrorRoutine;
    init.requestRoutine = RequestRoutine;
    init.stateRoutine = StateRoutine;
    entryPoints.init(&init);
    loaded_ = true;
    return true;
}

void AceEngine::Unload() {
    platform::FreeLibrary(library_);
    library_ = nullptr;
    entryPoints = {};
    loaded_ = false;
}

bool AceEngine::Probe(const QString& archive, const QString& destination) {
    // The probe tests every entry: the previous archive's password would fail the test and
    // make an encrypted archive with another password look like no ACE archive at all.
    acePasswords.Clear();
    SetHistoryRecording(false);
    TryEarlierPasswords(archive);
    passwordOutcome = PasswordOutcome::NotAsked;
    entryDamaged = false;
    const std::string path = platform::PathBytes(archive);
    const auto stamp = platform::StampOf(path);
    StageInto(destination);
    AceTestRecord test{};
    test.files = Selection("");
    test.password = "";
    testedFiles = 0;
    const int32_t result = entryPoints.test(path.c_str(), &test);
    SetHistoryRecording(true);
    probedTest.reset();
    if (result == ACE_RESULT_OK && passwordOutcome == PasswordOutcome::NotAsked && stamp)
        probedTest = ProbedTest{path, *stamp, testedFiles};
    // An ACE archive whose password did not fit, or was not given, or with a damaged entry, is
    // still one; the test step says what failed.
    return result == ACE_RESULT_OK || FailedForThePassword(result) ||
           (result == ACE_RESULT_CRC_ERROR && entryDamaged);
}

bool AceEngine::List(const QString& archive) {
    acePasswords.Clear();
    TryEarlierPasswords(archive);
    fileCount = 0;
    excludedCount = 0;
    topLevel.Clear();
    passwordOutcome = PasswordOutcome::NotAsked;
    const std::string path = platform::PathBytes(archive);
    AceListRecord list{};
    list.files = Selection("");
    SetArchivePosition(0);
    const int32_t result = entryPoints.list(path.c_str(), &list);
    SetArchiveRange(0, fileCount);
    const bool listed = Finish(result, archive);
    // No extraction follows: what the probe kept for it goes now (a Stop ends the listing too).
    if (!listed)
        StageInto({});
    return listed;
}

const TopLevelNames& AceEngine::ListedTopLevel() const {
    return topLevel;
}

bool AceEngine::Test(const QString& archive, const QString& destination) {
    const std::string path = platform::PathBytes(archive);
    SetArchivePosition(0);
    passwordOutcome = PasswordOutcome::NotAsked;
    if (const auto probed = std::exchange(probedTest, std::nullopt);
        probed && probed->path == path && platform::StampOf(path) == probed->stamp) {
        AdvanceArchiveProgress(probed->files);
        return true;
    }
    StageInto(destination);
    AceTestRecord test{};
    test.files = Selection("");
    test.password = "";
    return Finish(entryPoints.test(path.c_str(), &test), archive);
}

bool AceEngine::Extract(const QString& archive, const QString& destination) {
    // Each mask goes in front with its "\r", so the list holds them in reverse order.
    QString masks;
    for (const QString& mask : ExclusionMasks())
        masks.prepend(mask + "\r");
    const std::string excludeList = masks.toStdString();
    const std::string path = platform::PathBytes(archive);
    const std::string folder = platform::PathBytes(destination);
    aceDestination = destination;
    AceExtractRecord extract{};
    extract.files = Selection(excludeList.c_str());
    extract.destination = folder.c_str();
    extract.leaveOutPaths = 0;
    extract.password = "";
    // A library that predates the field asks for every existing target as before.
    keepBoth = KeepBothEnabled();
    extract.keepBoth = keepBoth ? 1 : 0;
    SetArchivePosition(excludedCount);
    passwordOutcome = PasswordOutcome::NotAsked;
    return Finish(entryPoints.extract(path.c_str(), &extract), archive);
}
