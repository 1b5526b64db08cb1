/*
 * Runs list, test and extract operations over an ACE archive for the C interface, and reports
 * everything through the four client callback routines. RunOperation builds an Operation, whose
 * Run opens the archive through ArchiveReader and then reads headers in turn. It hands each header
 * to Process, which picks SkipEntry, TestEntry or ExtractEntry. Decoded bytes flow from
 * EntryDecoder through a chain of ByteSinks: progress counting, then CRC, then a file, the test
 * staging or nothing. The Ace*Data records the callbacks see are members refilled per archive and
 * per entry, so their string pointers stay valid while each callback runs.
 */
#include "operation.h"

#include "archive_reader.h"
#include "entry_decoder.h"
#include "file_selection.h"
#include "staging.h"
#include "twlib/codepage.h"
#include "twlib/destination_folder.h"
#include "twlib/exclude_mask.h"
#include "twlib/safe_path.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace unacev2 {
namespace {

// Bytes decoded between two progress calls: 1 << 20 is 1,048,576.
constexpr std::uint64_t kProgressStep = 1 << 20;

// Turns a stored name into the UTF-8 form used for selection, masks and paths: CP850 to UTF-8,
// then every backslash to a slash, so dir\a.txt becomes dir/a.txt before VisibleName sees it.
std::string EntryName(const std::string& raw) {
    std::string name = twlib::Cp850ToUtf8(raw);
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    return twlib::VisibleName(name);
}

// Passwords come as UTF-8; ACE keys are made from the OEM bytes, so text that CP850 can hold
// is turned back into it. Anything else is used as given.
std::string PasswordBytes(const char* utf8) {
    // A null password gives an empty key.
    if (utf8 == nullptr)
        return {};
    const std::string text(utf8);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII bytes are the same in both encodings and pass through one by one.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        bool found = false;
        // Finds the CP850 byte whose UTF-8 form matches the text at i by converting each byte from
        // 0x80 to 0xFF in turn and comparing; the first match is taken, and i moves past the whole
        // multi-byte sequence.
        for (int b = 0x80; b < 0x100 && !found; ++b) {
            const std::string enc = twlib::Cp850ToUtf8(std::string(1, static_cast<char>(b)));
            if (!enc.empty() && text.compare(i, enc.size(), enc) == 0) {
                out.push_back(static_cast<char>(b));
                i += enc.size();
                found = true;
            }
        }
        // One character outside CP850 sends back the whole original UTF-8 text rather than a mix
        // of the two encodings.
        if (!found)
            return text;
    }
    return out;
}

// Unpacks a DOS date and time into local calendar time through mktime: bits 25-31 hold years since
// 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the minute and 0-4 the seconds
// halved. For example, year field 44, month 6 and day 15 give tm_year 124 and tm_mon 5, which is
// 15 June 2024.
std::time_t DosTimeToUnix(std::uint32_t dos) {
    std::tm tm{};
    tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    tm.tm_isdst = -1;
    // A zero month or day field would give -1 or 0, which no real date has, so they are raised to
    // January and to the 1st.
    if (tm.tm_mon < 0)
        tm.tm_mon = 0;
    if (tm.tm_mday < 1)
        tm.tm_mday = 1;
    return std::mktime(&tm);
}

// Writes decoded bytes to the output file; a failure is remembered and the rest only counted,
// so that decoding goes on (a solid archive needs every file decoded).
class FileWriter final : public ByteSink {
public:
    // A null file makes this a discard sink, used where an entry is decoded only for its CRC or
    // for the solid window.
    explicit FileWriter(twlib::OutputFile* file) : file_(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // After the first nonzero result from OutputFile::Write, no more bytes reach the file;
        // error_ keeps that first code.
        if (file_ != nullptr && error_ == 0)
            error_ = file_->Write(data, size);
        return true;
    }
    int Error() const { return error_; }

private:
    twlib::OutputFile* file_;
    int error_ = 0;
};

// Hands what a test decodes to the staging as well; what the staging does not keep it forgets.
class StagingSink final : public ByteSink {
public:
    explicit StagingSink(twlib::EntryStaging& kept) : kept_(kept) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // Returns true whatever Append does, so a staging that stops keeping never stops the
        // test's decoding.
        kept_.Append(data, size);
        return true;
    }

private:
    twlib::EntryStaging& kept_;
};

class Operation;

// Calls the information routine every so often, so that a stop takes effect inside big files.
class ProgressSink final : public ByteSink {
public:
    // Sits in front of next in the sink chain; done_ counts every byte passed, and reported_ holds
    // that count at the last progress call.
    ProgressSink(Operation& op, ByteSink& next) : op_(op), next_(next) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;

private:
    Operation& op_;
    ByteSink& next_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
};

class Operation final : public VolumeEvents {
public:
    // The reader reports volume events back to this object. Exclude masks are split on carriage
    // returns and read only for extraction. A non-empty password is shown to the callbacks through
    // global_.password, which points at the request's string.
    Operation(const LibrarySettings& settings, const OperationRequest& request)
        : settings_(settings), request_(request), reader_(std::make_unique<ArchiveReader>(*this)),
          selection_(request.files ? request.files->sourceFolder : nullptr,
                     request.files ? request.files->fileList : nullptr,
                     request.files && request.files->fullPathMatching != 0) {
        if (request.kind == OperationKind::Extract && request.files && request.files->excludeList)
            excludeMasks_ = twlib::SplitMasks(request.files->excludeList, '\r');
        if (request.password != nullptr && request.password[0] != '\0')
            global_.password = request.password;
    }

    std::int32_t Run();
    bool Progress(std::uint64_t done);

    // Called by the reader to enter the next volume: ACE_ANSWER_OK from the request routine lets
    // it go on, and any other answer refuses. The name is set first so the routine sees the
    // volume's path.
    bool EnterVolume(const std::string& path) override {
        SetArchiveName(path);
        return Call(settings_.request, ACE_RECORD_ARCHIVE, ACE_REQUEST_VOLUME) == ACE_ANSWER_OK;
    }
    void VolumeMissing(const std::string& path) override {
        SetArchiveName(path);
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_ARCHIVE_MISSING);
    }

private:
    enum class Next { Go, Stop };

    // Sends one callback record; with no routine set, the answer is ACE_ANSWER_OK. Entry and
    // progress records also carry the global and entry data, progress records carry the progress
    // data too, and archive records carry only the archive data.
    std::int32_t Call(AceCallbackRoutine routine, std::uint32_t type, std::uint32_t code) {
        if (routine == nullptr)
            return ACE_ANSWER_OK;
        AceCallbackRecord record{};
        record.type = type;
        record.code = code;
        record.operation = operationCode_;
        record.archive = &archive_;
        if (type == ACE_RECORD_ENTRY || type == ACE_RECORD_PROGRESS) {
            record.global = &global_;
            record.entry = &entry_;
        }
        if (type == ACE_RECORD_PROGRESS)
            record.progress = &progress_;
        return routine(&record);
    }
    // Keeps the first failure; later ones never overwrite it, so the result names what went wrong
    // first.
    void Fail(std::int32_t result) {
        if (result_ == ACE_RESULT_OK)
            result_ = result;
    }
    // archive_.archiveName points into archivePath_, so it is set again after every assignment,
    // which can move the string's buffer.
    void SetArchiveName(const std::string& path) {
        archivePath_ = path;
        archive_.archiveName = archivePath_.c_str();
    }
    void FillArchiveData();
    void FillEntryData(const FileHeader& e);
    // An archive-level failure: reported, and the operation ends.
    Next ArchiveError(ReadStatus st);
    // An entry error; the operation goes on unless the routine cancels.
    Next EntryError(std::uint32_t code, std::int32_t result) {
        Fail(result);
        return Call(settings_.error, ACE_RECORD_ENTRY, code) == ACE_ANSWER_CANCEL ? Next::Stop
                                                                                  : Next::Go;
    }
    enum class Answer { Yes, No, Cancel };
    // Asks whether an existing target is replaced; a cancel marks the operation broken.
    Answer AskOverwrite() {
        const std::int32_t answer =
            Call(settings_.request, ACE_RECORD_ENTRY, ACE_REQUEST_OVERWRITE);
        if (answer == ACE_ANSWER_CANCEL) {
            Fail(ACE_RESULT_USER_BREAK);
            return Answer::Cancel;
        }
        // Any answer other than OK or CANCEL counts as No. With no request routine, Call answers
        // OK and the target is replaced.
        return answer == ACE_ANSWER_OK ? Answer::Yes : Answer::No;
    }
    std::string Password(const FileHeader& e);
    // Decodes the entry into sink; reports what goes wrong. crcOk tells whether the contents
    // are right.
    Next Decode(const FileHeader& e, ByteSink& sink, bool quiet, bool& crcOk);
    Next Process(const FileHeader& e);
    Next TestEntry(const FileHeader& e);
    Next ExtractEntry(const FileHeader& e);
    Next SkipEntry(const FileHeader& e);
    // Whether a test keeps the entry's data and an extraction looks for it: plain files of an
    // archive that is not solid (a solid one must decode every entry for the next one).
    bool Stageable(const FileHeader& e) const {
        return staging_ != nullptr && !solid_ && !(e.flags & kFileEncrypted);
    }
    // Puts what the test kept in place; nullopt when the entry must be decoded after all (its
    // nameless file lies on another file system than the folder it goes to).
    std::optional<Next> PlaceKept(const FileHeader& e, const std::string& rel, bool overwrite,
                                  const twlib::EntryStaging::Kept& kept);
    // The tail of writing a file: error is what its first Commit gave.
    Next Committed(const FileHeader& e, const std::string& rel, twlib::OutputFile& file, int error,
                   Next next);

    const LibrarySettings& settings_;
    const OperationRequest& request_;
    std::unique_ptr<ArchiveReader> reader_;
    EntryDecoder decoder_;
    FileSelection selection_;
    std::vector<std::string> excludeMasks_;
    std::unique_ptr<twlib::DestinationFolder> destination_;
    std::string destinationPrefix_;
    bool solid_ = false;
    // Null unless Staging handed out its entries for this test or extraction.
    twlib::EntryStaging* staging_ = nullptr;
    std::uint64_t ordinal_ = 0; // of the entry being processed, counting every header
    std::uint32_t operationCode_ = ACE_OPERATION_LIST;
    std::int32_t result_ = ACE_RESULT_OK;
    // Set once any header passes the selection; if none does, Run reports ACE_ERROR_NO_FILES.
    bool selectedAny_ = false;

    std::string archivePath_;
    std::string entryName_;
    std::string targetPath_;
    std::string passwordBytes_;
    // The records handed to callbacks; their name pointers refer to the strings above.
    AceGlobalData global_{};
    AceArchiveData archive_{};
    AceEntryData entry_{};
    AceProgressData progress_{};
};

bool ProgressSink::Write(const std::uint8_t* data, std::size_t size) {
    done_ += size;
    if (done_ - reported_ >= kProgressStep) {
        reported_ = done_;
        if (!op_.Progress(done_))
            return false;
    }
    return next_.Write(data, size);
}

// Stores how many bytes of the entry are done and asks the information routine; false means it
// cancelled.
bool Operation::Progress(std::uint64_t done) {
    progress_.entryDone = done;
    return Call(settings_.info, ACE_RECORD_PROGRESS, 0) != ACE_ANSWER_CANCEL;
}

// Copies the reader's main header into the archive record; Run calls it after opening and after
// every header read.
void Operation::FillArchiveData() {
    const MainHeader& m = reader_->Main();
    archive_.flags = m.flags;
    archive_.volumeNumber = m.volumeNumber;
    archive_.versionToExtract = m.versionToExtract;
    archive_.versionCreated = m.versionCreated;
    archive_.hostOs = m.host;
    archive_.created = m.created;
}

void Operation::FillEntryData(const FileHeader& e) {
    // Cleared first so no field of the previous entry survives; the progress record is reset as
    // well, with entrySize taken from the header.
    entry_ = AceEntryData{};
    entry_.name = entryName_.c_str();
    entry_.targetPath = targetPath_.c_str();
    entry_.packedSize = e.packedSize;
    entry_.size = e.size;
    entry_.crc32 = e.crc;
    entry_.dosTime = e.dosTime;
    entry_.method = e.method;
    entry_.quality = e.quality;
    entry_.dictionaryBits = e.DictionaryBits();
    entry_.attributes = e.attributes;
    entry_.flags = e.flags;
    progress_ = AceProgressData{};
    progress_.entrySize = e.size;
}

// Ok and End are not failures and go on. Every other status records its result and stops. Most of
// them also report an error, but VolumeMissing was reported when the volume was found missing, and
// Cancelled reports nothing.
Operation::Next Operation::ArchiveError(ReadStatus st) {
    switch (st) {
    case ReadStatus::Ok:
    case ReadStatus::End:
        return Next::Go;
    case ReadStatus::NotFound:
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_ARCHIVE_MISSING);
        Fail(ACE_RESULT_NOT_FOUND);
        break;
    case ReadStatus::CannotOpen:
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_READ);
        Fail(ACE_RESULT_CANNOT_OPEN);
        break;
    case ReadStatus::NotAce:
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_NOT_ACE);
        Fail(ACE_RESULT_CANNOT_OPEN);
        break;
    case ReadStatus::Broken:
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_BROKEN);
        Fail(ACE_RESULT_CRC_ERROR);
        break;
    case ReadStatus::ReadError:
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_READ);
        Fail(ACE_RESULT_READ_ERROR);
        break;
    case ReadStatus::VolumeMissing: // reported when it was found missing
        Fail(ACE_RESULT_NOT_FOUND);
        break;
    case ReadStatus::Cancelled:
        Fail(ACE_RESULT_USER_BREAK);
        break;
    }
    return Next::Stop;
}

// Unencrypted entries get an empty key. Without a password, the request routine is asked once for
// each encrypted entry. global_.password is read again after that call, so a password the routine
// leaves there through the record's global data is used.
std::string Operation::Password(const FileHeader& e) {
    if (!(e.flags & kFileEncrypted))
        return {};
    if (global_.password == nullptr || global_.password[0] == '\0')
        Call(settings_.request, ACE_RECORD_ENTRY, ACE_REQUEST_PASSWORD);
    return PasswordBytes(global_.password);
}

Operation::Next Operation::Decode(const FileHeader& e, ByteSink& sink, bool quiet, bool& crcOk) {
    crcOk = false;
    // An unsupported method is reported unless the decode is quiet; quiet ones, made by SkipEntry,
    // just pass over the entry.
    if (!EntryDecoder::Supports(e)) {
        if (quiet)
            return Next::Go;
        return EntryError(ACE_ERROR_METHOD, ACE_RESULT_OTHER);
    }
    const std::string password = Password(e);
    // The chain is progress, then CRC, then sink, so every byte is counted and checksummed before
    // it reaches the caller's sink.
    CrcSink crc(&sink);
    ProgressSink progress(*this, crc);
    const DecodeStatus st = decoder_.Decode(e, solid_, reader_->Data(), password, progress);
    if (st == DecodeStatus::Cancelled) {
        Fail(ACE_RESULT_USER_BREAK);
        return Next::Stop;
    }
    // When the decoder failed while reading, the reader's own data status says why if it is not
    // Ok, for example a missing volume or a cancel; otherwise it counts as a plain read error.
    if (st == DecodeStatus::ReadError)
        return ArchiveError(reader_->DataStatus() == ReadStatus::Ok ? ReadStatus::ReadError
                                                                    : reader_->DataStatus());
    // FinishEntry runs before a corrupt result is handled, so a failure in it comes first, as an
    // archive error.
    const ReadStatus finished = reader_->FinishEntry();
    if (finished != ReadStatus::Ok)
        return ArchiveError(finished);
    if (st == DecodeStatus::Corrupt) {
        if (quiet)
            return Next::Go;
        if (EntryError(ACE_ERROR_CRC, ACE_RESULT_CRC_ERROR) == Next::Stop)
            return Next::Stop;
        // Without its window a solid archive cannot go on; others can.
        const bool cancel =
            Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_BROKEN) == ACE_ANSWER_CANCEL;
        return cancel || solid_ ? Next::Stop : Next::Go;
    }
    // Compared with the CRC of LastPart's header rather than with e's.
    crcOk = crc.Crc() == reader_->LastPart().crc;
    if (!crcOk && !quiet)
        return EntryError(ACE_ERROR_CRC, ACE_RESULT_CRC_ERROR);
    return Next::Go;
}

Operation::Next Operation::SkipEntry(const FileHeader& e) {
    // Later files of a solid archive refer to this one's contents.
    if (!solid_ || e.IsDirectory() || request_.kind == OperationKind::List ||
        (e.flags & kFileContinuedFromPrevious))
        return Next::Go;
    // Decoding quietly into a discard sink keeps the solid window current without reporting errors
    // for an entry nobody asked for.
    FileWriter discard(nullptr);
    bool crcOk = false;
    return Decode(e, discard, true, crcOk);
}

Operation::Next Operation::TestEntry(const FileHeader& e) {
    // Folders have no data to check.
    if (e.IsDirectory())
        return Next::Go;
    bool crcOk = false;
    if (!Stageable(e)) {
        FileWriter discard(nullptr);
        return Decode(e, discard, false, crcOk);
    }
    // The entry is keyed by ordinal, name and size, which an extraction must match to find it;
    // EndEntry learns whether the CRC held.
    staging_->BeginEntry(ordinal_, entryName_, e.size);
    StagingSink keep(*staging_);
    const Next next = Decode(e, keep, false, crcOk);
    staging_->EndEntry(crcOk);
    return next;
}

std::optional<Operation::Next> Operation::PlaceKept(const FileHeader& e, const std::string& rel,
                                                    bool overwrite,
                                                    const twlib::EntryStaging::Kept& kept) {
    twlib::OutputFile memoryFile;
    // A kept file is moved into place by PlaceFile; kept memory is written into a new file, begun
    // as a normal extraction would begin it.
    twlib::OutputFile& file = kept.file != nullptr ? *kept.file : memoryFile;
    int error = kept.file != nullptr ? destination_->PlaceFile(rel, overwrite, file)
                                     : destination_->BeginFile(rel, overwrite, file);
    if (error == 0 && kept.file == nullptr)
        error = file.Write(kept.memory, kept.size);
    // Whatever failed here is met again, and reported, by decoding as before.
    if (error != 0)
        return std::nullopt;
    // The volumes the entry's data runs through are entered as its decoding would.
    if (const ReadStatus finished = reader_->FinishEntry(); finished != ReadStatus::Ok)
        return ArchiveError(finished);
    if (request_.keepBoth)
        file.KeepBoth();
    // Go is the next step here, since no decoding ran that could have asked to stop.
    return Committed(e, rel, file, file.Commit(DosTimeToUnix(e.dosTime)), Next::Go);
}

Operation::Next Operation::ExtractEntry(const FileHeader& e) {
    // Excluded entries still go through SkipEntry, so a solid archive decodes them.
    if (twlib::MatchesAnyMask(entryName_, excludeMasks_))
        return SkipEntry(e);
    const auto safe = twlib::SafeRelativePath(entryName_);
    // A folder entry that names the destination itself is passed over without an error.
    if (!safe && e.IsDirectory() && twlib::NamesDestinationItself(entryName_))
        return Next::Go;
    if (!safe) {
        errno = 0; // refused here, not by the system
        if (EntryError(ACE_ERROR_CREATE, ACE_RESULT_OTHER) == Next::Stop)
            return Next::Stop;
        // After an error that was not cancelled, the entry is skipped, which decodes it quietly in
        // a solid archive.
        return SkipEntry(e);
    }
    std::string rel = *safe;
    // Without paths, no folders are made and a file keeps only its leaf: docs/a.txt becomes a.txt.
    if (request_.leaveOutPaths) {
        if (e.IsDirectory())
            return Next::Go;
        if (const auto slash = rel.find_last_of('/'); slash != std::string::npos)
            rel.erase(0, slash + 1);
    }
    if (e.IsDirectory()) {
        const int err = destination_->MakeFolders(rel);
        // errno carries the system's reason to the error routine; a folder that already exists
        // counts as success.
        errno = err;
        return err == 0 || err == EEXIST ? Next::Go
                                         : EntryError(ACE_ERROR_CREATE, ACE_RESULT_WRITE_ERROR);
    }

    bool overwrite = false;
    // With keepBoth nothing is asked here; the file is marked KeepBoth below instead.
    if (!request_.keepBoth && destination_->Exists(rel)) {
        const Answer answer = AskOverwrite();
        if (answer == Answer::Cancel)
            return Next::Stop;
        if (answer == Answer::No)
            return SkipEntry(e);
        overwrite = true;
    }
    // Checked before staging and opening, so an unsupported method leaves no file behind.
    if (!EntryDecoder::Supports(e))
        return EntryError(ACE_ERROR_METHOD, ACE_RESULT_OTHER);

    if (twlib::EntryStaging::Kept kept;
        Stageable(e) && staging_->Find(ordinal_, entryName_, e.size, kept)) {
        const auto placed = PlaceKept(e, rel, overwrite, kept);
        // Forgotten whether or not placing worked; on nullopt the entry is decoded below as usual.
        staging_->Forget(ordinal_);
        if (placed)
            return *placed;
    }
    twlib::OutputFile file;
    const int openErr = destination_->BeginFile(rel, overwrite, file);
    if (openErr != 0) {
        errno = openErr;
        // ENOSPC is reported as a full disk and every other code as an open failure. Unless the
        // routine cancels, the entry is then skipped, so a solid window stays whole.
        const Next next = openErr == ENOSPC ? EntryError(ACE_ERROR_DISK_SPACE, ACE_RESULT_DISK_FULL)
                                            : EntryError(ACE_ERROR_OPEN, ACE_RESULT_WRITE_ERROR);
        return next == Next::Stop ? Next::Stop : SkipEntry(e);
    }
    if (request_.keepBoth)
        file.KeepBoth();
    FileWriter writer(&file);
    bool crcOk = false;
    const Next next = Decode(e, writer, false, crcOk);
    // A write error discards the partial file and is reported. The decode's own next step is kept,
    // since decoding ran to the end of the entry.
    if (writer.Error() != 0) {
        file.Discard();
        errno = writer.Error();
        if (writer.Error() == ENOSPC)
            return EntryError(ACE_ERROR_DISK_SPACE, ACE_RESULT_DISK_FULL) == Next::Stop ? Next::Stop
                                                                                        : next;
        return EntryError(ACE_ERROR_WRITE, ACE_RESULT_WRITE_ERROR) == Next::Stop ? Next::Stop
                                                                                 : next;
    }
    if (!crcOk) {
        // A damaged file never replaces a good one, nor stays half-written.
        file.Discard();
        return next;
    }
    // Commit receives the entry's DOS time converted to a time_t.
    return Committed(e, rel, file, file.Commit(DosTimeToUnix(e.dosTime)), next);
}

Operation::Next Operation::Committed(const FileHeader& e, const std::string& rel,
                                     twlib::OutputFile& file, int error, Next next) {
    if (error == EEXIST) {
        // The name was taken while the entry was decoded: the overwrite question comes now.
        const Answer answer = AskOverwrite();
        if (answer == Answer::Cancel)
            return Next::Stop;
        if (answer == Answer::No)
            return next;
        // AllowOverwrite lets the second Commit replace the name that was taken in the meantime.
        file.AllowOverwrite();
        error = file.Commit(DosTimeToUnix(e.dosTime));
    }
    errno = error;
    // A name the file system refuses is a file that cannot be created.
    if (error == ENAMETOOLONG)
        return EntryError(ACE_ERROR_CREATE, ACE_RESULT_WRITE_ERROR);
    if (error != 0)
        return EntryError(ACE_ERROR_WRITE, ACE_RESULT_WRITE_ERROR);
    // Kept both: the state routine hears where the file went.
    if (const std::string written = twlib::WithLeaf(rel, file.Leaf()); written != rel) {
        // targetPath_ and the record change only when the written leaf differs from rel.
        targetPath_ = destinationPrefix_ + written;
        entry_.targetPath = targetPath_.c_str();
    }
    // A cancel from the state routine after the file is written stops the run; the file stays
    // where it is.
    if (Call(settings_.state, ACE_RECORD_ENTRY, ACE_STATE_ENTRY_DONE) == ACE_ANSWER_CANCEL) {
        Fail(ACE_RESULT_USER_BREAK);
        return Next::Stop;
    }
    return next;
}

Operation::Next Operation::Process(const FileHeader& e) {
    entryName_ = EntryName(e.rawName);
    // Extraction reports the path under the destination; list and test report the entry name.
    targetPath_ =
        request_.kind == OperationKind::Extract ? destinationPrefix_ + entryName_ : entryName_;
    // Filled before the selection, so a skip, which may decode in a solid archive, has the entry
    // record ready for its callbacks.
    FillEntryData(e);
    if (!selection_.Selects(entryName_))
        return SkipEntry(e);
    selectedAny_ = true;

    // The state routine may cancel the whole run or answer NO to skip just this entry; any other
    // answer goes on.
    const std::int32_t answer = Call(settings_.state, ACE_RECORD_ENTRY, ACE_STATE_ENTRY_BEGIN);
    if (answer == ACE_ANSWER_CANCEL) {
        Fail(ACE_RESULT_USER_BREAK);
        return Next::Stop;
    }
    // Its start is in a volume not read: what is here cannot be decoded.
    if (e.flags & kFileContinuedFromPrevious)
        return Next::Go;
    if (answer == ACE_ANSWER_NO)
        return SkipEntry(e);
    switch (request_.kind) {
    case OperationKind::List:
        return Next::Go;
    case OperationKind::Test:
        return TestEntry(e);
    case OperationKind::Extract:
        return ExtractEntry(e);
    }
    return Next::Go;
}

std::int32_t Operation::Run() {
    // Fixed first, because every record sent, archive errors included, carries the operation code.
    operationCode_ = request_.kind == OperationKind::List   ? ACE_OPERATION_LIST
                     : request_.kind == OperationKind::Test ? ACE_OPERATION_TEST
                                                            : ACE_OPERATION_EXTRACT;
    SetArchiveName(request_.archive);
    if (request_.kind == OperationKind::Extract) {
        // A trailing slash makes prefix plus entry name a path: out and a.txt give out/a.txt. An
        // empty destination opens the current folder.
        destinationPrefix_ = request_.destination != nullptr ? request_.destination : "";
        if (!destinationPrefix_.empty() && destinationPrefix_.back() != '/')
            destinationPrefix_ += '/';
        destination_ = std::make_unique<twlib::DestinationFolder>(
            destinationPrefix_.empty() ? std::string(".") : destinationPrefix_);
        if (destination_->OpenError() != 0) {
            // A destination that cannot be opened ends the run before the archive is touched,
            // without going through Fail.
            Call(settings_.error, ACE_RECORD_ENTRY, ACE_ERROR_DESTINATION);
            return ACE_RESULT_WRITE_ERROR;
        }
    }

    const ReadStatus opened = reader_->Open(request_.archive, settings_.headerSearchSize);
    if (opened != ReadStatus::Ok) {
        // ArchiveError reports the failure and sets result_, which is returned.
        ArchiveError(opened);
        return result_;
    }
    FillArchiveData();
    // An archive that needs a newer extractor than kHighestVersionToExtract is refused after its
    // data is filled in, so the error routine sees its versions.
    if (reader_->Main().versionToExtract > kHighestVersionToExtract) {
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_VERSION);
        return ACE_RESULT_CANNOT_OPEN;
    }
    solid_ = (reader_->Main().flags & kMainSolid) != 0;
    // Staging is claimed only after the archive opened and passed the version check; a listing
    // leaves it untouched.
    if (request_.kind == OperationKind::Test)
        staging_ = Staging::Instance().BeginTest(request_.archive);
    else if (request_.kind == OperationKind::Extract)
        staging_ = Staging::Instance().BeginExtract(request_.archive);

    FileHeader e;
    for (;;) {
        const ReadStatus st = reader_->Next(e);
        // Refreshed after every read so the archive record follows the reader's main header.
        FillArchiveData();
        if (st == ReadStatus::End)
            break;
        if (st != ReadStatus::Ok) {
            ArchiveError(st);
            break;
        }
        if (Process(e) == Next::Stop)
            break;
        // Counted for every header that did not stop the run, selected or not, so a test and an
        // extraction number entries alike.
        ++ordinal_;
    }
    // Matching nothing is an error only when nothing else failed and the selection did not ask for
    // everything.
    if (result_ == ACE_RESULT_OK && !selectedAny_ && !selection_.SelectsEverything()) {
        Call(settings_.error, ACE_RECORD_ARCHIVE, ACE_ERROR_NO_FILES);
        Fail(ACE_RESULT_NO_FILES);
    }
    return result_;
}

// Volume events for reading the main header alone: no further volume is entered and nothing is
// reported.
class SilentVolumes final : public VolumeEvents {
    bool EnterVolume(const std::string&) override { return false; }
    void VolumeMissing(const std::string&) override {}
};

} // namespace

std::int32_t RunOperation(const LibrarySettings& settings, const OperationRequest& request) {
    Staging& staging = Staging::Instance();
    // Starts as ACE_RESULT_NO_MEMORY, so a bad_alloc while building or running the operation
    // returns it.
    std::int32_t result = ACE_RESULT_NO_MEMORY;
    try {
        Operation op(settings, request);
        result = op.Run();
    } catch (const std::bad_alloc&) {
        // Staging is dropped so half-kept data is never offered to a later extraction.
        staging.Drop();
        return result;
    }
    // What a test kept waits only for the extraction right after a test that passed.
    if (request.kind == OperationKind::Test)
        staging.EndTest(result == ACE_RESULT_OK);
    else if (request.kind == OperationKind::Extract)
        staging.Drop();
    return result;
}

std::int32_t ReadArchiveInfo(const LibrarySettings& settings, const std::string& archive,
                             AceArchiveInfo& info) {
    try {
        SilentVolumes volumes;
        // No callbacks are used here; SilentVolumes stops the reader at the first volume.
        auto reader = std::make_unique<ArchiveReader>(volumes);
        switch (reader->Open(archive, settings.headerSearchSize)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::NotFound:
            return ACE_RESULT_NOT_FOUND;
        case ReadStatus::ReadError:
            return ACE_RESULT_READ_ERROR;
        // Every other failure, such as a file that is not ACE or is broken, is reported as one
        // that cannot be opened.
        default:
            return ACE_RESULT_CANNOT_OPEN;
        }
        const MainHeader& m = reader->Main();
        // Cleared before filling, so fields the main header does not set are zero.
        info = AceArchiveInfo{};
        info.flags = m.flags;
        info.volumeNumber = m.volumeNumber;
        info.versionToExtract = m.versionToExtract;
        info.versionCreated = m.versionCreated;
        info.hostOs = m.host;
        info.created = m.created;
        return ACE_RESULT_OK;
    } catch (const std::bad_alloc&) {
        return ACE_RESULT_NO_MEMORY;
    }
}

} // namespace unacev2
