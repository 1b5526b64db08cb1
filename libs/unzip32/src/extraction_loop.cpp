#include "extraction_loop.h"

#include "archive_bytes.h"
#include "archive_memo.h"
#include "archive_prefix.h"
#include "central_directory.h"
#include "entry_processor.h"
#include "list_record.h"
#include "run_context.h"
#include "staging.h"
#include "zip_reader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace unzip32 {
namespace {

// A list walk keeps the entries of archives of up to this many (some 100 bytes each) for the
// calls after it.
constexpr std::size_t kMostEntriesKept = 50000;

// Each reopen after libarchive gave up costs a walk over the headers before the damage; a few
// are worth it, a hostile archive damaged in every entry must not make that quadratic.
constexpr int kMaxReopens = 16;

std::uint32_t Clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Saving in tenths of a percent, as the records report it.
std::uint32_t SavingPermille(std::uint64_t compressed, std::uint64_t size) {
    if (size == 0 || compressed >= size)
        return 0;
    return static_cast<std::uint32_t>((size - compressed) * 1000 / size);
}

const char* MethodName(const CentralRecord* record, const EntryInfo& entry) {
    if (record == nullptr)
        return entry.method.c_str();
    switch (record->method) {
    case 0:
        return "Stored";
    case 1:
        return "Shrunk";
    case 2:
        return "Reduce1";
    case 3:
        return "Reduce2";
    case 4:
        return "Reduce3";
    case 5:
        return "Reduce4";
    case 6:
        return "Implode";
    case 8:
        return "Deflate";
    case 9:
        return "Deflate64";
    case 12:
        return "BZip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstd";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    default:
        return "Unknown";
    }
}

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class ArchiveWalk {
public:
    ArchiveWalk(RunContext& run, const ArchiveBytes& archive, const CentralDirectory& directory)
        : run_(run), archive_(archive), directory_(directory), index_(directory) {}

    // Walks every entry; when libarchive gives up inside an entry's data, reopens the archive
    // and goes on after that entry.
    void Walk();
    // The same over the entries an earlier walk handed out: no header is read again. An entry
    // whose data only the reader can give goes on with Walk from it.
    void WalkKept(const std::vector<EntryInfo>& walked);
    // Walk keeps every entry it hands out into `entries`, which is emptied when one cannot be read.
    void KeepEntriesInto(std::vector<EntryInfo>* entries) { kept_ = entries; }
    bool Completed() const { return completed_; }
    // After a complete walk: every entry the directory names and libarchive never handed out
    // (a shared or missing local header, an unreadable directory) gets a row of its own.
    void ReportUnreached();
    std::uint64_t EntriesSeen() const { return seen_; }
    std::uint64_t ListedSize() const { return listedSize_; }
    std::uint64_t ListedEntries() const { return listedEntries_; }
    bool StructureDamaged() const { return structureDamaged_ || namesDisagree_; }

private:
    enum class Step { Next, Reopen, Stop, NeedsData };
    bool Skip(ZipReader& reader, std::uint64_t count);
    Step Handle(ZipReader& reader, EntryInfo& entry);
    void List(const EntryInfo& entry, const CentralRecord* record);
    bool ServiceSaysStop(const EntryInfo& entry);
    void Keep(const EntryInfo* entry);
    void Damaged(const std::string& reason);

    RunContext& run_;
    const ArchiveBytes& archive_;
    const CentralDirectory& directory_;
    CentralIndex index_;
    bool completed_ = false;
    std::vector<EntryInfo>* kept_ = nullptr;
    std::uint64_t seen_ = 0;
    bool structureDamaged_ = false;
    bool namesDisagree_ = false;
    std::uint64_t listedSize_ = 0;
    std::uint64_t listedEntries_ = 0;
};

void ArchiveWalk::Damaged(const std::string& reason) {
    run_.printer.DamagedStructure(reason);
    run_.result.Note(UZ_BADSTRUCTURE);
    structureDamaged_ = true;
}

bool ArchiveWalk::ServiceSaysStop(const EntryInfo& entry) {
    ListRecord::Instance().Serviced(entry.name, Clamp32(entry.size), listedSize_, listedEntries_);
    if (run_.functions == nullptr || run_.functions->service == nullptr)
        return false;
    return run_.functions->service(entry.name.c_str(), Clamp32(entry.size)) != 0;
}

void ArchiveWalk::List(const EntryInfo& entry, const CentralRecord* record) {
    const std::time_t modified = entry.modified == -1 ? 0 : entry.modified;
    std::tm local{};
    localtime_r(&modified, &local);
    run_.printer.ListLine(entry.size, local, entry.name);
    listedSize_ += entry.size;
    ++listedEntries_;
    ListRecord& lists = ListRecord::Instance();
    const bool called = run_.functions != nullptr && run_.functions->listing != nullptr;
    if (!called && !lists.Recording())
        return;
    const std::uint64_t compressed = record != nullptr ? record->compressedSize : 0;
    const char flag = entry.isFolder ? 'd' : (entry.isLink ? 'l' : '-');
    const std::uint32_t crc = record != nullptr ? record->crc : 0;
    const char encrypted = entry.encrypted ? 1 : 0;
    lists.Listed(Clamp32(entry.size), Clamp32(compressed), SavingPermille(compressed, entry.size),
                 local, flag, entry.name, MethodName(record, entry), crc, encrypted);
    if (called)
        run_.functions->listing(
            Clamp32(entry.size), Clamp32(compressed), SavingPermille(compressed, entry.size),
            static_cast<std::uint32_t>(local.tm_mon + 1), static_cast<std::uint32_t>(local.tm_mday),
            static_cast<std::uint32_t>(local.tm_year + 1900),
            static_cast<std::uint32_t>(local.tm_hour), static_cast<std::uint32_t>(local.tm_min),
            flag, entry.name.c_str(), MethodName(record, entry), crc, encrypted);
}

ArchiveWalk::Step ArchiveWalk::Handle(ZipReader& reader, EntryInfo& entry) {
    const CentralRecord* record = index_.Take(entry.name);
    if (record != nullptr && record->Preferred() != nullptr) {
        entry.name = *record->Preferred();
        if (entry.isFolder && entry.name.back() != '/')
            entry.name += '/';
    }
    reader.UseCentralRecord(record);
    run_.ordinal = seen_;
    if (ServiceSaysStop(entry)) {
        run_.result.Note(UZ_STOPPED);
        return Step::Stop;
    }
    if (!run_.selection.Selected(entry.name))
        return Step::Next;
    // Which of the two names is the damaged one cannot be told, so the entry is neither written
    // nor passed as tested under either.
    if (record != nullptr && run_.options.mode != Mode::List &&
        !NamedByCentralDirectory(*record, entry.name)) {
        run_.printer.NamedOtherwise(entry.name, record->Preferred() != nullptr
                                                    ? *record->Preferred()
                                                    : std::string(record->name));
        run_.result.Note(UZ_BADSTRUCTURE);
        namesDisagree_ = true;
        return Step::Next;
    }
    if (run_.options.mode == Mode::List) {
        List(entry, record);
        return Step::Next;
    }
    if (run_.options.mode == Mode::Extract && run_.selection.Excluded(entry.name))
        return Step::Next;
    switch (ProcessEntry(run_, reader, entry, record)) {
    case AfterEntry::Reopen:
        return Step::Reopen;
    case AfterEntry::Stop:
        return Step::Stop;
    case AfterEntry::NeedsData:
        return Step::NeedsData;
    default:
        return Step::Next;
    }
}

bool ArchiveWalk::Skip(ZipReader& reader, std::uint64_t count) {
    EntryInfo ignored;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto next = reader.NextEntry(ignored);
        if (next == ZipReader::Next::End || next == ZipReader::Next::Fatal)
            return false;
    }
    return true;
}

void ArchiveWalk::Walk() {
    int reopens = 0;
    bool reopened = false;
    for (;;) {
        const DirectoryWindow window = WindowFrom(directory_, seen_);
        ZipReader reader(archive_, directory_, run_.passwords, window);
        if (!reader.Open() || !Skip(reader, seen_ - window.firstEntry)) {
            if (!reopened)
                Damaged(reader.Error());
            return;
        }
        std::int64_t lastBadPosition = -1;
        for (;;) {
            EntryInfo entry;
            const auto next = reader.NextEntry(entry);
            if (next == ZipReader::Next::End) {
                if (!window.last)
                    break;
                completed_ = true;
                return;
            }
            if (next == ZipReader::Next::Fatal) {
                Damaged(reader.Error());
                return;
            }
            ++seen_;
            if (run_.options.mode == Mode::Test)
                Staging::Instance().SawEntry(next == ZipReader::Next::Entry ? &entry : nullptr);
            if (kept_ != nullptr)
                Keep(next == ZipReader::Next::Entry ? &entry : nullptr);
            if (next == ZipReader::Next::BadEntry) {
                // A reader that reports the same broken header twice is not moving on.
                const std::int64_t position = reader.HeaderPosition();
                Damaged(reader.Error());
                if (position == lastBadPosition)
                    return;
                lastBadPosition = position;
                continue;
            }
            const Step step = Handle(reader, entry);
            if (step == Step::Stop)
                return;
            if (step == Step::Reopen)
                break;
        }
        // The next window, or the same reopened after the entry libarchive gave up in.
        reopened = seen_ < window.firstEntry + window.entries || window.whole;
        if (reopened && ++reopens > kMaxReopens)
            return;
    }
}

void ArchiveWalk::Keep(const EntryInfo* entry) {
    if (entry == nullptr || kept_->size() >= kMostEntriesKept) {
        *kept_ = std::vector<EntryInfo>();
        kept_ = nullptr;
        return;
    }
    kept_->push_back(*entry);
}

void ArchiveWalk::WalkKept(const std::vector<EntryInfo>& walked) {
    ZipReader idle(archive_, directory_, run_.passwords);
    Staging& staging = Staging::Instance();
    const bool testing = run_.options.mode == Mode::Test;
    run_.readerless = true;
    for (const EntryInfo& seen : walked) {
        EntryInfo entry = seen;
        ++seen_;
        if (testing)
            staging.SawEntry(&seen);
        const Step step = Handle(idle, entry);
        if (step == Step::Stop) {
            run_.readerless = false;
            return;
        }
        if (step == Step::NeedsData) {
            run_.readerless = false;
            --seen_;
            if (testing)
                staging.UnseeLast();
            Walk();
            return;
        }
    }
    run_.readerless = false;
    completed_ = true;
}

void ArchiveWalk::ReportUnreached() {
    if (!completed_ || structureDamaged_)
        return;
    bool unreached = false;
    for (const CentralRecord* record : index_.Untaken()) {
        const std::string name(record->name);
        if (!run_.selection.Selected(name) ||
            (run_.options.mode == Mode::Extract && run_.selection.Excluded(name)))
            continue;
        run_.printer.Unreached(name);
        unreached = true;
    }
    if (seen_ < directory_.declaredEntries &&
        directory_.records.size() < directory_.declaredEntries) {
        run_.printer.EntriesMissing(directory_.declaredEntries, seen_);
        unreached = true;
    }
    if (unreached) {
        run_.result.Note(UZ_BADSTRUCTURE);
        structureDamaged_ = true;
    }
}

void SetTotals(USERFUNCTIONS* functions, const CentralDirectory& directory) {
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    for (const auto& record : directory.records) {
        size += record.size;
        compressed += record.compressedSize;
    }
    functions->TotalSize = Clamp32(size);
    functions->TotalCompressedSize = Clamp32(compressed);
    functions->CompressionFactor = SavingPermille(compressed, size);
    functions->NumMembers = Clamp32(directory.complete ? directory.records.size() : 0);
    functions->CommentLength = static_cast<std::uint16_t>(directory.comment.size());
}

// The part a split archive lacks, where what is there shows a ZIP archive: the end record of an
// "a.zip" counts more disks than there are, or the first part of an "a.zip.001" set begins as a
// ZIP archive while a later part or the end record is not there.
std::string MissingPart(const ArchiveBytes& archive, const CentralDirectory& directory) {
    if (!archive.NumberedSet())
        return directory.endRecordFound ? archive.MissingPart() : std::string();
    if (!archive.BeginsLikeZip())
        return {};
    if (!archive.MissingPart().empty())
        return archive.MissingPart();
    return directory.endRecordFound ? std::string() : archive.PartAfterLast();
}

int RunSteps(const RunOptions& options, USERFUNCTIONS* functions, bool& directoryComplete) {
    RunContext run(options, functions);
    if (ListRecord::Instance().Recording())
        run.printer.RecordInto(&ListRecord::Instance());
    ArchiveBytes archive(options.archivePath);
    ArchiveMemo& memo = ArchiveMemo::Instance();
    memo.Open(options.archivePath, options.mode == Mode::List, archive);
    const CentralDirectory& directory = memo.Directory();
    directoryComplete = directory.complete;
    SetTotals(functions, directory);
    if (!IsReadableFile(options.archivePath)) {
        run.printer.CannotOpen();
        return UZ_NOTZIP;
    }
    // A split archive that lacks a part is still a ZIP archive to a listing, which is how it is
    // recognised; its test names the part.
    const std::string missing = MissingPart(archive, directory);
    if (!missing.empty()) {
        if (options.mode == Mode::List)
            return UZ_OK;
        run.printer.MissingPart(missing);
        return UZ_BADSTRUCTURE;
    }
    if (!directory.endRecordFound || !PrefixAllowsZip(archive, directory.archiveStart)) {
        run.printer.NotZip();
        return UZ_NOTZIP;
    }
    if (options.showComment && !directory.comment.empty())
        run.printer.Comment(directory.comment);
    if (directory.declaredEntries == 0) {
        run.printer.Empty();
        return UZ_OK;
    }
    if (options.mode == Mode::Extract) {
        run.destination = std::make_unique<twlib::DestinationFolder>(options.destination);
        if (const int error = run.destination->OpenError()) {
            run.printer.CannotCreate(options.destination, error);
            return UZ_WRITEFAILED;
        }
    }
    const Utf8LocaleScope utf8Names;
    ArchiveWalk walk(run, archive, directory);
    if (options.mode == Mode::List)
        run.printer.ListHeading();
    const std::vector<EntryInfo>* kept =
        options.mode == Mode::Extract ? Staging::Instance().WholeWalk() : nullptr;
    if (kept == nullptr)
        kept = memo.Walk();
    std::vector<EntryInfo> listed;
    if (kept == nullptr && options.mode == Mode::List)
        walk.KeepEntriesInto(&listed);
    if (kept != nullptr)
        walk.WalkKept(*kept);
    else
        walk.Walk();
    if (options.mode == Mode::List && walk.Completed() && !walk.StructureDamaged() &&
        run.result.Value() != UZ_STOPPED && !listed.empty())
        memo.KeepWalk(std::move(listed));
    if (options.mode != Mode::List)
        walk.ReportUnreached();
    if (!directory.complete)
        functions->NumMembers = Clamp32(walk.EntriesSeen());
    if (options.mode == Mode::List)
        run.printer.ListTotals(walk.ListedSize(), walk.ListedEntries());
    if (run.result.Value() == UZ_STOPPED)
        return UZ_STOPPED;
    if (options.mode == Mode::Test)
        run.printer.TestSummary(run.dataErrors || walk.StructureDamaged(), run.incorrectPasswords,
                                run.missingPasswords);
    for (const auto& pattern : run.selection.Unmatched()) {
        run.printer.NotMatched(pattern);
        run.result.Note(UZ_NOMATCH);
    }
    return run.result.Value();
}

} // namespace

int RunArchive(const RunOptions& options, USERFUNCTIONS* functions) {
    Staging& staging = Staging::Instance();
    ListRecord& lists = ListRecord::Instance();
    int result = UZ_OK;
    if (options.mode == Mode::List) {
        staging.Drop();
        if (lists.Replay(options, functions, result))
            return result;
        lists.Start(options);
    } else {
        lists.Drop();
        if (options.mode == Mode::Test)
            staging.BeginTest(options);
        else
            staging.BeginExtract(options);
    }
    bool directoryComplete = false;
    try {
        result = RunSteps(options, functions, directoryComplete);
    } catch (...) {
        staging.Drop();
        lists.Drop();
        ArchiveMemo::Instance().Drop();
        throw;
    }
    if (options.mode == Mode::List) {
        lists.Finish(result, functions, directoryComplete);
        return result;
    }
    // What a test kept waits only for the extract call right after a test that passed.
    if (options.mode == Mode::Test) {
        staging.EndTest(result == UZ_OK);
        // No extraction follows a test that failed.
        if (result != UZ_OK)
            ArchiveMemo::Instance().Drop();
    } else {
        staging.Drop();
        ArchiveMemo::Instance().Drop();
    }
    return result;
}

} // namespace unzip32
