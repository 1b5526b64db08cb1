/*
 * Drives one archive through open, header, process and close for the unpack interface. Open builds
 * a session; Start checks the path, and OpenSource picks the source in turn: a cabinet set, then
 * (in extraction mode) a decompressed stream kept from a listing pass, then a compressed stream,
 * then a UDF image, and last libarchive on the file itself. ReadHeader and ProcessFile alternate,
 * each header allowing one operation, and ReadData is the one loop that moves entry bytes from
 * whichever of libarchive, the UDF reader or the bare single-file stream is active. Extraction
 * goes through a DestinationFolder that is replaced when the destination changes, and records
 * created, renamed and hard-linked names so later links find what was written. In listing mode a
 * compressed stream is copied into a memory file, which the destructor hands to KeepDecompressed
 * only when the stream was read to its end and the archive is unchanged.
 */
#include "archive_session.h"

#include "cabinet_set.h"
#include "gzip_stream.h"
#include "libarchive_setup.h"
#include "single_file_name.h"
#include "twlib/safe_path.h"
#include "udf_archive_entry.h"
#include "udf_reader.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unpack {
namespace {

// Prefers the UTF-8 form of the path, falls back to the raw bytes, and gives "" when the entry has
// neither, so callers never get a null.
std::string EntryName(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return name ? name : "";
}

// Same preference as EntryName, for a link target: the UTF-8 form, else the raw one, else "".
std::string LinkTarget(const char* utf8, const char* raw) {
    return utf8 ? utf8 : raw ? raw : "";
}

// Cut at a whole UTF-8 character so that the field stays valid text.
void CopyName(const std::string& name, char (&field)[4096]) {
    std::size_t size = std::min(name.size(), sizeof field - 1);
    // size starts at 4095, keeping one byte for the terminator; if byte 4095 continues a character
    // that began at 4093, the loop stops at 4093, dropping that whole character. A name that fits
    // is untouched, since size then equals its length.
    while (size < name.size() && size > 0 &&
           (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    std::memcpy(field, name.data(), size);
    field[size] = '\0';
}

std::uint32_t TypeOf(archive_entry* entry) {
    // A hard link is reported as such whatever file type it also carries, so this check must come
    // before the switch.
    if (archive_entry_hardlink(entry) || archive_entry_hardlink_utf8(entry))
        return UNPACK_TYPE_HARDLINK;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case 0: // ar members made without a file type in their mode
        return UNPACK_TYPE_FILE;
    case AE_IFDIR:
        return UNPACK_TYPE_FOLDER;
    case AE_IFLNK:
        return UNPACK_TYPE_SYMLINK;
    default:
        return UNPACK_TYPE_SPECIAL;
    }
}

// The file's own modification time, or -1 when stat fails, the same value ReadHeader gives an
// entry with no time.
std::time_t FileTime(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

// Maps an errno from creating a link to an unpack result: EEXIST is an item already at the path,
// EPERM the destination's refusal, anything else a failed creation.
int CreateResult(int error) {
    switch (error) {
    case 0:
        return UNPACK_SUCCESS;
    case EEXIST:
        return UNPACK_EXISTS;
    case EPERM:
        return UNPACK_UNSAFE;
    default:
        return UNPACK_ECREATE;
    }
}

} // namespace

ArchiveSession::ArchiveSession(std::string path, bool extractMode)
    : path_(std::move(path)), extractMode_(extractMode) {}

ArchiveSession::~ArchiveSession() {
    // Folder times are set first, while destination_ still exists; then the reader and UDF entry
    // are freed and the kept descriptor closed.
    ApplyFolderTimes();
    if (reader_)
        archive_read_free(reader_);
    if (udfEntry_)
        archive_entry_free(udfEntry_);
    if (keptFd_ >= 0)
        close(keptFd_);
    if (recordFd_ >= 0) {
        // The recording is passed on instead of closed only when the stream was read to its end,
        // the archive still has the identity it had when opened, and the descriptor could be
        // rewound, so a later pass never reads a copy of other or cut-short bytes.
        if (recordComplete_ && identity_ && IdentityOf(path_) == identity_ &&
            lseek(recordFd_, 0, SEEK_SET) == 0)
            KeepDecompressed(*identity_, recordFd_);
        else
            close(recordFd_);
    }
}

std::unique_ptr<ArchiveSession> ArchiveSession::Open(UnpackOpenData& data) {
    // Format is emptied first so a caller sees no stale text when opening fails early.
    data.Format[0] = '\0';
    if (!data.ArcName) {
        data.OpenResult = UNPACK_EOPEN;
        return nullptr;
    }
    std::unique_ptr<ArchiveSession> session(
        new ArchiveSession(data.ArcName, data.OpenMode == UNPACK_OM_EXTRACT));
    std::string format;
    data.OpenResult = static_cast<std::uint32_t>(session->Start(format));
    // snprintf cuts a long format name to the caller's field and always terminates it.
    std::snprintf(data.Format, sizeof data.Format, "%s", format.c_str());
    // A damaged archive, and a set with a member missing, stay open so that the reason or the
    // member can be read.
    return data.OpenResult == UNPACK_SUCCESS || data.OpenResult == UNPACK_BAD_DATA ||
                   data.OpenResult == UNPACK_EVOLUME
               ? std::move(session)
               : nullptr;
}

int ArchiveSession::Start(std::string& format) {
    struct stat info {};
    // A missing or unreadable file is UNPACK_EOPEN, while a readable path that is not a regular
    // file, such as a folder, is UNPACK_BAD_ARCHIVE.
    if (stat(path_.c_str(), &info) != 0 || access(path_.c_str(), R_OK) != 0)
        return UNPACK_EOPEN;
    if (!S_ISREG(info.st_mode))
        return UNPACK_BAD_ARCHIVE;
    const int result = OpenSource(format);
    // A compressed source adds " / " and its compression to the name; a UDF image keeps the name
    // OpenSource put into format, as reader_ is then null and single_ false.
    const std::string compression = stream_ ? " / " + stream_->Compression() : "";
    if (single_)
        format = "single file" + compression;
    else if (reader_ && archive_format_name(reader_))
        format = archive_format_name(reader_) + compression;
    return result;
}

int ArchiveSession::OpenSource(std::string& format) {
    // A cabinet set is joined afresh every time: a copy kept by the given cabinet's identity
    // would not notice that another member changed.
    std::string missing;
    std::string setError;
    stream_ = OpenCabinetSet(path_, missing, setError);
    // A missing member is reported by its name in error_, and failed_ stops further headers while
    // the session stays open.
    if (!missing.empty()) {
        failed_ = true;
        error_ = missing;
        return UNPACK_EVOLUME;
    }
    if (!setError.empty())
        return Damaged(setError);
    // A joined set is read from its stream and never recorded, as the recording is only set up
    // further down.
    if (stream_)
        return OpenContainer();
    // identity_ is taken before any reading so the destructor can compare it with the file as it
    // is at close.
    identity_ = IdentityOf(path_);
    if (extractMode_ && identity_)
        keptFd_ = TakeDecompressed(*identity_);
    int openError = 0;
    if (keptFd_ < 0)
        stream_ = OpenCompressedStream(path_, openError);
    if (openError)
        return openError == ENOMEM ? UNPACK_NO_MEMORY : UNPACK_EOPEN;
    // Neither compressed nor kept: the file is tried as a UDF image, and only UNPACK_BAD_ARCHIVE,
    // meaning it is not one, lets libarchive read the file by name.
    if (!stream_ && keptFd_ < 0) {
        const int udf = StartUdf();
        if (udf_)
            format = udf_->Name();
        if (udf != UNPACK_BAD_ARCHIVE)
            return udf;
    }
    // Only a listing pass over a compressed stream records it; if memfd_create fails, recordFd_
    // stays negative and nothing is recorded.
    if (stream_ && !extractMode_)
        recordFd_ = memfd_create("tamblewick-unpack", MFD_CLOEXEC);
    return OpenContainer();
}

long ArchiveSession::ReadFromStream(archive* reader, void* client, const void** block) {
    auto* session = static_cast<ArchiveSession*>(client);
    // libarchive's read callback: each block is passed on unchanged and copied into the recording,
    // and a negative size becomes an EIO error carrying the stream's reason.
    const long long size = session->stream_->Next(*block);
    if (size < 0) {
        archive_set_error(reader, EIO, "%s", session->stream_->Error().c_str());
        return -1;
    }
    session->Record(*block, static_cast<long>(size));
    return static_cast<long>(size);
}

void ArchiveSession::Record(const void* block, long size) {
    // recorded_ counts the whole stream so far, this block included, so the limit applies to the
    // total: once it passes kLargestKept, the loop writes nothing and the recording is closed.
    if (recordFd_ < 0 || size <= 0)
        return;
    recorded_ += size;
    const auto* bytes = static_cast<const char*>(block);
    while (recorded_ <= kLargestKept && size > 0) {
        const ssize_t written = write(recordFd_, bytes, static_cast<std::size_t>(size));
        // Interrupted writes are retried, and a short write continues from where it stopped.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        bytes += written;
        size -= written;
    }
    // Too large to keep, or no room: the extraction pass decompresses again.
    if (size > 0) {
        // Once closed, recordFd_ is negative, so later blocks return at the top and the destructor
        // has nothing to keep.
        close(recordFd_);
        recordFd_ = -1;
    }
}

int ArchiveSession::OpenContainer() {
    reader_ = archive_read_new();
    if (!reader_)
        return UNPACK_NO_MEMORY;
    EnableArchiveFormats(reader_);
    // A kept descriptor takes precedence, then the stream through ReadFromStream, then the file by
    // name.
    const int opened = keptFd_ >= 0 ? archive_read_open_fd(reader_, keptFd_, kReadBlockSize)
                       : stream_
                           ? archive_read_open(reader_, this, nullptr, ReadFromStream, nullptr)
                           : archive_read_open_filename(reader_, path_.c_str(), kReadBlockSize);
    // Opening chooses the format: a failure there is a file of no kind read here.
    const int result = opened == ARCHIVE_OK ? archive_read_next_header(reader_, &entry_) : opened;
    // archive_format stays 0 when no format matched, which tells an unknown file apart from a
    // known but empty archive.
    const bool recognised = opened == ARCHIVE_OK && archive_format(reader_) != 0;
    // OK or a warning: the first header stays in entry_ for the first ReadHeader.
    if (result >= ARCHIVE_WARN) {
        headerWaiting_ = true;
        return UNPACK_SUCCESS;
    }
    if (result == ARCHIVE_EOF && recognised) {
        atEnd_ = true;
        return UNPACK_SUCCESS;
    }
    // A stream that failed while libarchive read from it is damage in the compression, reported
    // with the stream's reason rather than libarchive's.
    if (stream_ && !stream_->Error().empty())
        return Damaged(stream_->Error());
    if (!recognised)
        return stream_ ? StartSingleFile() : UNPACK_BAD_ARCHIVE;
    const char* text = archive_error_string(reader_);
    return Damaged(text ? text : "damaged archive");
}

int ArchiveSession::StartUdf() {
    udf_ = std::make_unique<udf::Reader>();
    const int result = udf_->Open(path_);
    // A damaged image keeps udf_ so its name can still be given as the format; any other failure
    // drops it, and UNPACK_BAD_ARCHIVE lets OpenSource try libarchive.
    if (result == UNPACK_BAD_DATA)
        return Damaged(udf_->Error());
    if (result != UNPACK_SUCCESS) {
        udf_.reset();
        return result;
    }
    udfEntry_ = archive_entry_new();
    return udfEntry_ ? UNPACK_SUCCESS : UNPACK_NO_MEMORY;
}

int ArchiveSession::NextUdfEntry() {
    udf::Entry entry;
    const int result = udf_->Next(entry);
    // Next gives a positive value for an entry, 0 at the end and a negative value on error, mapped
    // to libarchive's codes so ReadHeader treats both sources alike.
    if (result <= 0)
        return result == 0 ? ARCHIVE_EOF : ARCHIVE_FATAL;
    // The same archive_entry is refilled for every UDF entry, so entry_ holds only the latest one.
    FillArchiveEntry(entry, udfEntry_);
    entry_ = udfEntry_;
    return ARCHIVE_OK;
}

// The container reader has taken bytes from the stream: the one entry starts afresh.
int ArchiveSession::StartSingleFile() {
    archive_read_free(reader_);
    reader_ = nullptr;
    entry_ = nullptr;
    int openError = 0;
    stream_ = OpenCompressedStream(path_, openError);
    if (!stream_)
        return UNPACK_EOPEN;
    single_ = true;
    // A single file is never kept, so its recording is dropped here, and CheckStreamEnd also
    // leaves recordComplete_ false for it.
    if (recordFd_ >= 0) {
        close(recordFd_);
        recordFd_ = -1;
    }
    // A gzip header's stored name guides the entry's name, and its time is used unless it is 0,
    // which falls back to the file's own time (-1 when stat fails).
    const auto origin = ReadGzipOrigin(path_);
    singleName_ = SingleFileName(path_, origin ? origin->name : "");
    singleTime_ =
        origin && origin->modificationTime != 0 ? origin->modificationTime : FileTime(path_);
    return UNPACK_SUCCESS;
}

int ArchiveSession::Damaged(const std::string& reason) {
    // failed_ makes every later ReadHeader and ProcessFile return UNPACK_BAD_DATA.
    failed_ = true;
    error_ = reason;
    return UNPACK_BAD_DATA;
}

int ArchiveSession::ReaderDamaged(const char* fallback) {
    // The stream's reason comes first, then the UDF reader's, since with UDF reader_ is null; the
    // fallback is used only when libarchive has no text.
    if (stream_ && !stream_->Error().empty())
        return Damaged(stream_->Error());
    if (udf_)
        return Damaged(udf_->Error());
    const char* text = archive_error_string(reader_);
    return Damaged(text ? text : fallback);
}

int ArchiveSession::CheckStreamEnd() {
    // Without a stream, or after the first call, there is nothing left to verify.
    if (!stream_ || streamChecked_)
        return UNPACK_END_ARCHIVE;
    const void* block = nullptr;
    long long size;
    // Draining reads every byte after the last entry, so a damaged trailer or checksum gives
    // UNPACK_BAD_DATA instead of a clean end.
    while ((size = stream_->Next(block)) > 0) {
    }
    if (size < 0)
        return Damaged(stream_->Error());
    streamChecked_ = true;
    // Only now is a container's recording whole.
    recordComplete_ = !single_;
    return UNPACK_END_ARCHIVE;
}

// The linker's index at the start of an ar library is no member anyone stored.
bool ArchiveSession::IsSymbolTable() const {
    // The base mask drops libarchive's variant bits, so every ar variant matches.
    if (!reader_ || (archive_format(reader_) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_AR)
        return false;
    const std::string name = EntryName(entry_);
    return name == "/" || name == "/SYM64/" || name == "__.SYMDEF" || name == "__.SYMDEF SORTED";
}

int ArchiveSession::ReadHeader(UnpackHeaderData& header) {
    // The header is zeroed and headerRead_ cleared, so a failed or final call leaves no old name
    // and allows no ProcessFile.
    std::memset(&header, 0, sizeof header);
    headerRead_ = false;
    if (failed_)
        return UNPACK_BAD_DATA;
    if (single_) {
        if (singleHeaderGiven_) {
            // On the second call, data left unread after a skip is drained first, so the stream
            // reaches its end before CheckStreamEnd.
            if (dataPending_ && ReadData(nullptr) != UNPACK_SUCCESS)
                return UNPACK_BAD_DATA;
            return CheckStreamEnd();
        }
        singleHeaderGiven_ = true;
        CopyName(singleName_, header.FileName);
        header.Type = UNPACK_TYPE_FILE;
        header.MTime = singleTime_;
        dataPending_ = headerRead_ = true;
        return UNPACK_SUCCESS;
    }
    // The header read while opening is given first; otherwise the next is read, and an ar symbol
    // table is passed over by reading again.
    while (!atEnd_ && (!headerWaiting_ || IsSymbolTable())) {
        headerWaiting_ = false;
        const int result = udf_ ? NextUdfEntry() : archive_read_next_header(reader_, &entry_);
        if (result == ARCHIVE_EOF) {
            atEnd_ = true;
        } else if (result < ARCHIVE_WARN) {
            return ReaderDamaged("damaged archive");
        } else {
            headerWaiting_ = true;
        }
    }
    headerWaiting_ = false;
    if (atEnd_)
        return CheckStreamEnd();
    CopyName(EntryName(entry_), header.FileName);
    header.Type = TypeOf(entry_);
    // An unset size is reported as 0 and a negative one clamped to 0; an unset time is reported as
    // -1.
    header.Size =
        archive_entry_size_is_set(entry_)
            ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry_), 0))
            : 0;
    header.MTime = archive_entry_mtime_is_set(entry_) ? archive_entry_mtime(entry_) : -1;
    dataPending_ = headerRead_ = true;
    return UNPACK_SUCCESS;
}

int ArchiveSession::ReadData(twlib::OutputFile* out) {
    // dataPending_ is cleared first, so an entry whose reading fails is not drained again by
    // ReadHeader.
    dataPending_ = false;
    std::uint64_t written = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        if (single_) {
            // A single file's blocks carry no offsets: each follows the last, so its offset is the
            // bytes given so far.
            const long long got = stream_->Next(block);
            if (got < 0)
                return Damaged(stream_->Error());
            size = static_cast<std::size_t>(got);
            offset = static_cast<la_int64_t>(written);
        } else if (udf_) {
            const std::uint8_t* piece = nullptr;
            std::uint64_t at = 0;
            const int got = udf_->ReadData(piece, size, at);
            if (got < 0)
                return Damaged(udf_->Error());
            size = got == 0 ? 0 : size;
            block = piece;
            offset = static_cast<la_int64_t>(at);
        } else {
            // Each block comes with its own offset, so a sparse entry's holes are jumps that
            // WriteAt passes over.
            const int result = archive_read_data_block(reader_, &block, &size, &offset);
            if (result == ARCHIVE_EOF)
                size = 0;
            else if (result < ARCHIVE_WARN)
                return ReaderDamaged("damaged data");
        }
        // A zero size marks the end for all three sources.
        if (size == 0)
            break;
        if (out) {
            if (const int error = out->WriteAt(static_cast<std::uint64_t>(offset), block, size)) {
                error_ = std::strerror(error);
                // The rest of the entry is read all the same: the next header lies behind it.
                out->Discard();
                out = nullptr;
                writeFailed_ = true;
            }
        }
        // written is the highest byte reached, which only the single-file branch uses as its next
        // offset.
        written = std::max(written, static_cast<std::uint64_t>(offset) + size);
    }
    // out is null after a failed write, so only a sound file is extended, to the declared size,
    // e.g. 1 MiB for an entry whose last block ends at 64 KiB.
    if (out && !single_ && archive_entry_size_is_set(entry_)) {
        // A sparse entry may end in a hole.
        const auto size =
            static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry_), 0));
        if (const int error = out->ExtendTo(size)) {
            error_ = std::strerror(error);
            writeFailed_ = true;
        }
    }
    // Write failures still give UNPACK_SUCCESS, since the entry was read whole; callers check
    // writeFailed_.
    return UNPACK_SUCCESS;
}

int ArchiveSession::ProcessFile(int operation, const char* destination) {
    if (failed_)
        return UNPACK_BAD_DATA;
    // Each header allows one operation; without a fresh header the call is refused.
    if (!headerRead_)
        return UNPACK_UNKNOWN;
    headerRead_ = false;
    error_.clear();
    writtenName_.clear();
    // UNPACK_EXTRACT on a session opened for listing falls through to reading the data without
    // writing it.
    if (operation == UNPACK_EXTRACT && extractMode_)
        return Extract(destination ? destination : "");
    if (operation == UNPACK_SKIP && !single_) {
        dataPending_ = false;
        // A UDF entry's data is read only when asked for.
        if (!udf_ && archive_read_data_skip(reader_) < ARCHIVE_WARN)
            return ReaderDamaged("damaged data");
        return UNPACK_SUCCESS;
    }
    // Skipping a single file leaves dataPending_ set, and the next ReadHeader drains it.
    if (operation == UNPACK_SKIP)
        return UNPACK_SUCCESS;
    // Any other operation reads the data to its end and writes nothing, which verifies it.
    return ReadData(nullptr);
}

int ArchiveSession::Extract(const std::string& destination) {
    // A new destination replaces the old writer, so folder times gathered under the old one are
    // set before it goes.
    if (!destination_ || destination != destinationPath_) {
        ApplyFolderTimes();
        destination_ = std::make_unique<twlib::DestinationFolder>(destination);
        destinationPath_ = destination;
    }
    const std::string name = single_ ? singleName_ : EntryName(entry_);
    const std::uint32_t type = single_ ? UNPACK_TYPE_FILE : TypeOf(entry_);
    if (type == UNPACK_TYPE_FOLDER && twlib::NamesDestinationItself(name))
        return ReadData(nullptr);
    const auto relPath = twlib::SafeRelativePath(name);
    // The data is read before the path problem is reported, so damage in the archive takes
    // precedence and the next header stays reachable.
    if (!relPath || destination_->OpenError()) {
        if (const int result = ReadData(nullptr))
            return result;
        if (destination_->OpenError()) {
            error_ = std::strerror(destination_->OpenError());
            return UNPACK_ECREATE;
        }
        error_ = "the name leads outside the destination";
        return UNPACK_UNSAFE;
    }
    switch (type) {
    case UNPACK_TYPE_FILE:
        return ExtractFile(*relPath);
    case UNPACK_TYPE_HARDLINK:
        return ExtractHardLink(*relPath);
    default:
        break;
    }
    // Links and special items have no data to write, but it is still read so the reader reaches
    // the next header.
    if (const int result = ReadData(nullptr))
        return result;
    if (type == UNPACK_TYPE_FOLDER) {
        const int error = destination_->MakeFolders(*relPath);
        if (error) {
            error_ = std::strerror(error);
            return UNPACK_ECREATE;
        }
        // A folder's time is set only in ApplyFolderTimes, after the entries written into it.
        if (archive_entry_mtime_is_set(entry_))
            folderTimes_.push_back(
                {*relPath, {archive_entry_mtime(entry_), archive_entry_mtime_nsec(entry_)}});
        return UNPACK_SUCCESS;
    }
    if (type == UNPACK_TYPE_SYMLINK) {
        const std::string target =
            LinkTarget(archive_entry_symlink_utf8(entry_), archive_entry_symlink(entry_));
        std::string leaf;
        // With keep-both, leaf receives the leaf name actually used, which WithLeaf puts into the
        // written path.
        const int error =
            destination_->CreateSymlink(*relPath, target, overwrite_, keepBoth_ ? &leaf : nullptr);
        if (error == EPERM)
            error_ = "the link leads outside the destination";
        else if (error)
            error_ = std::strerror(error);
        if (!error)
            Written(*relPath, keepBoth_ ? twlib::WithLeaf(*relPath, leaf) : *relPath);
        return CreateResult(error);
    }
    error_ = "a device, pipe or socket";
    return UNPACK_SPECIAL;
}

int ArchiveSession::ExtractFile(const std::string& relPath) {
    twlib::OutputFile out;
    // What this handle wrote is filled again, never kept beside.
    const bool refill = created_.count(relPath) != 0;
    const int begun = destination_->BeginFile(relPath, overwrite_ || refill, out);
    // The data was not read yet, so it is read and dropped before the error is returned.
    if (begun) {
        if (const int result = ReadData(nullptr))
            return result;
        // A folder in the way that is a link, or a file where a folder should be.
        error_ = begun == ENOTDIR ? "a link or a file stands in its path" : std::strerror(begun);
        return UNPACK_ECREATE;
    }
    if (keepBoth_ && !refill)
        out.KeepBoth();
    // Reset so a failure from an earlier entry does not fail this one.
    writeFailed_ = false;
    if (const int result = ReadData(&out))
        return result;
    if (writeFailed_)
        return UNPACK_EWRITE;
    // Any execute bit, for owner, group or others, marks the file executable.
    if (!single_ && (archive_entry_perm(entry_) & 0111))
        out.MakeExecutable();
    // A single file takes singleTime_; an entry its stored seconds and nanoseconds, or -1 and 0
    // when it has none.
    const bool timed = single_ || archive_entry_mtime_is_set(entry_);
    const std::time_t seconds = single_ ? singleTime_ : timed ? archive_entry_mtime(entry_) : -1;
    const long nanoseconds = single_ || !timed ? 0 : archive_entry_mtime_nsec(entry_);
    const int error = out.Commit(seconds, nanoseconds);
    // EEXIST from Commit gives UNPACK_EXISTS with no error text.
    if (error == EEXIST)
        return UNPACK_EXISTS;
    if (error) {
        error_ = std::strerror(error);
        return error == EISDIR ? UNPACK_ECREATE : UNPACK_EWRITE;
    }
    Written(relPath, twlib::WithLeaf(relPath, out.Leaf()));
    return UNPACK_SUCCESS;
}

// A hard link names an entry before it. cpio stores the data with the last of the names, so
// data that comes with a link fills the file all its names share.
int ArchiveSession::ExtractHardLink(const std::string& relPath) {
    const std::string targetName =
        LinkTarget(archive_entry_hardlink_utf8(entry_), archive_entry_hardlink(entry_));
    // The target is checked like any name, then mapped through renamed_, so a link to a file
    // written under another name joins that copy.
    auto target = twlib::SafeRelativePath(targetName);
    if (target)
        target = WrittenAs(*target);
    if (!target) {
        if (const int result = ReadData(nullptr))
            return result;
        error_ = "the link leads outside the destination";
        return UNPACK_UNSAFE;
    }
    // Data in a link entry refills its target, and only a file this session created may be
    // refilled.
    if (archive_entry_size_is_set(entry_) && archive_entry_size(entry_) > 0) {
        if (!created_.count(*target)) {
            if (const int result = ReadData(nullptr))
                return result;
            error_ = "the linked file was not extracted";
            return UNPACK_ECREATE;
        }
        if (const int result = ExtractFile(*target))
            return result;
        // The data made a new file: the names linked to the empty one follow it.
        for (const auto& name : linkedNames_[*target])
            destination_->CreateHardLink(name, *target, true);
    } else if (const int result = ReadData(nullptr)) {
        return result;
    }
    // The link is made last, after any data, so it names the filled file.
    std::string leaf;
    const int error =
        destination_->CreateHardLink(relPath, *target, overwrite_, keepBoth_ ? &leaf : nullptr);
    if (error == EPERM)
        error_ = "the link does not name a file extracted before";
    else if (error)
        error_ = std::strerror(error);
    if (!error) {
        const std::string written = keepBoth_ ? twlib::WithLeaf(relPath, leaf) : relPath;
        Written(relPath, written);
        // linkedNames_ lets a later link carrying data re-link every earlier name to the refilled
        // file.
        linkedNames_[*target].push_back(written);
    }
    return CreateResult(error);
}

std::string ArchiveSession::WrittenAs(const std::string& relPath) const {
    const auto renamed = renamed_.find(relPath);
    return renamed == renamed_.end() ? relPath : renamed->second;
}

void ArchiveSession::Written(const std::string& relPath, const std::string& written) {
    // created_ holds the name actually written, while renamed_ maps the entry's own name to it
    // when they differ.
    created_.insert(written);
    writtenName_ = written;
    if (written != relPath)
        renamed_[relPath] = written;
}

// Folders get their times last: every entry written into one changes its time.
void ArchiveSession::ApplyFolderTimes() {
    if (!destination_)
        return;
    // Deepest first by slash count, e.g. "a/b/c" before "a/b" before "a"; the stable sort keeps
    // folders of equal depth in archive order.
    std::stable_sort(folderTimes_.begin(), folderTimes_.end(), [](const auto& a, const auto& b) {
        return std::count(a.path.begin(), a.path.end(), '/') >
               std::count(b.path.begin(), b.path.end(), '/');
    });
    for (const auto& folder : folderTimes_)
        destination_->SetModificationTime(folder.path, folder.time.tv_sec, folder.time.tv_nsec);
    // Cleared so the destructor's call, after a change of destination, sets nothing twice.
    folderTimes_.clear();
}

} // namespace unpack
