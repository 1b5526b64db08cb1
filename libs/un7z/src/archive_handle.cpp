/*
 * Opens a 7z archive over its volumes, loads its header and then extracts or tests entries one at
 * a time. Open finds the signature header, either at offset 0 or after a self-extractor stub. The
 * first ReadHeader calls Load, which decodes any encoded header layers and parses the database.
 * ReadHeader then steps through the entries and marks one as current, and ProcessFile consumes it
 * once. One folder stream stays open between calls, so the files of a solid block read in order
 * need no restart. With staging on, Test keeps decoded data under the entry's index, and a later
 * Extract to the same destination places that data instead of decoding again.
 */
#include "archive_handle.h"

#include "folder_decoder.h"
#include "header_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <twlib/crc32.h>
#include <twlib/safe_path.h>

namespace un7z {
namespace {

constexpr std::uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSignatureHeaderSize = 32;
// Self-extractors put their stub first; none is larger than this.
constexpr std::uint64_t kLongestStub = 16u << 20;
// The largest header an archive of millions of files needs; a claim beyond it is damage.
constexpr std::uint64_t kLargestHeader = 1u << 30;
constexpr int kMaxHeaderEncodings = 4;
// A link's target is a path; more than this is no path.
constexpr std::uint64_t kLongestLinkTarget = 1u << 16;
// Solid blocks of small files are common in 7z: kept in memory they go straight under their
// names, where a nameless file each would cost the kernel its creation and linking, and the
// same pages in the page cache.
constexpr std::uint64_t kKeptInMemory = std::uint64_t{16} << 20;
constexpr std::uint32_t kUnixExtension = 0x8000;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kSymlinkType = 0120000;
constexpr std::uint32_t kDirectoryType = 0040000;

std::uint32_t Le32(const std::uint8_t* p) {
    // The top byte is cast before its shift so the value never lands in int's sign bit; the three
    // lower shifts fit in int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Le64(const std::uint8_t* p) {
    return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

bool ValidSignatureHeader(const std::uint8_t* header) {
    // Byte 6 must be zero, and the CRC at offset 8 must match the 20 bytes from offset 12, which
    // LoadHeaderBytes reads as the next header's offset, size and CRC.
    return std::memcmp(header, kSignature, sizeof kSignature) == 0 && header[6] == 0 &&
           twlib::Crc32(0, header + 12, 20) == Le32(header + 8);
}

bool IsSymlink(const FileEntry& file) {
    // The type test needs the kUnixExtension flag, and it compares the file-type bits taken from
    // the attributes' high 16 bits.
    return file.attributes && (*file.attributes & kUnixExtension) &&
           ((*file.attributes >> 16) & kFileTypeMask) == kSymlinkType;
}

bool HasNoData(const FileEntry& file) {
    return !file.hasStream || file.size == 0;
}

// Empty data still has its CRC to match, when one is given.
bool EmptyDataFails(const FileEntry& file) {
    return HasNoData(file) && file.crc && *file.crc != 0;
}

// Only an entry without a stream can be a folder, either by its own flag or by one of the two
// attribute tests.
bool IsFolderEntry(const FileEntry& file) {
    if (file.hasStream)
        return false;
    if (file.isFolder)
        return true;
    return file.attributes && ((*file.attributes & kDirectoryAttribute) ||
                               ((*file.attributes & kUnixExtension) &&
                                ((*file.attributes >> 16) & kFileTypeMask) == kDirectoryType));
}

twlib::FileTime ModificationTime(const FileEntry& file) {
    if (!file.mtime)
        return {};
    return {static_cast<std::time_t>(*file.mtime), static_cast<long>(file.mtimeNanoseconds)};
}

} // namespace

int ArchiveHandle::Open(const std::string& path, unsigned mode) {
    mode_ = mode;
    if (volumes_.Open(path) != 0)
        return UN7Z_EOPEN;
    return FindSignature();
}

int ArchiveHandle::FindSignature() {
    std::uint8_t header[kSignatureHeaderSize];
    if (!volumes_.ReadAt(0, header, sizeof header))
        return UN7Z_BAD_ARCHIVE;
    if (ValidSignatureHeader(header))
        return UN7Z_SUCCESS;
    // A self-extractor: an executable with the archive somewhere after its stub.
    const bool executable = (header[0] == 'M' && header[1] == 'Z') || std::memcmp(header,
                                                                                  "\x7F"
                                                                                  "ELF",
                                                                                  4) == 0;
    if (!executable)
        return UN7Z_BAD_ARCHIVE;
    // Scanning stops after kLongestStub plus one signature header, or at the end of the file if
    // that comes first.
    const std::uint64_t end = std::min(volumes_.Size(), kLongestStub + kSignatureHeaderSize);
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::uint64_t start = 0; start + kSignatureHeaderSize <= end;) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - start));
        if (!volumes_.ReadAt(start, chunk.data(), size))
            return UN7Z_BAD_ARCHIVE;
        for (std::size_t i = 0; i + kSignatureHeaderSize <= size; ++i) {
            if (chunk[i] == kSignature[0] && ValidSignatureHeader(chunk.data() + i)) {
                base_ = start + i;
                return UN7Z_SUCCESS;
            }
        }
        // Each step moves forward by the read size less 31 bytes, so a header that straddles two
        // reads is seen whole in the next read; after a full 1 MiB read, the next start is
        // 1048545.
        start += size - kSignatureHeaderSize + 1;
    }
    return UN7Z_BAD_ARCHIVE;
}

int ArchiveHandle::LoadHeaderBytes(std::vector<std::uint8_t>& bytes) {
    std::uint8_t header[kSignatureHeaderSize];
    if (!volumes_.ReadAt(base_, header, sizeof header))
        return UN7Z_BAD_HEADER;
    const std::uint64_t offset = Le64(header + 12);
    const std::uint64_t size = Le64(header + 20);
    const std::uint32_t crc = Le32(header + 28);
    if (size == 0)
        return UN7Z_SUCCESS; // an archive of nothing
    // These bounds refuse a damaged claim before any allocation, and they keep the start offset
    // computed below from overflowing.
    if (size > kLargestHeader || offset > (std::uint64_t{1} << 62))
        return UN7Z_BAD_HEADER;
    const std::uint64_t start = base_ + kSignatureHeaderSize + offset;
    // The callback passes the client a writable copy of the volume name; with no callback
    // registered it answers 0.
    const auto callback = [this](const std::string& name, int mode) {
        if (!volumeCallback_)
            return 0;
        std::string writable = name;
        return volumeCallback_(writable.c_str(), mode);
    };
    // A nonzero result from reaching the header's end offset is returned as it is, before anything
    // is read.
    if (const int result = volumes_.Reach(start + size, callback))
        return result;
    bytes.resize(static_cast<std::size_t>(size));
    if (!volumes_.ReadAt(start, bytes.data(), bytes.size()))
        return UN7Z_EREAD;
    if (twlib::Crc32(0, bytes.data(), bytes.size()) != crc)
        return UN7Z_BAD_HEADER;
    return UN7Z_SUCCESS;
}

bool ArchiveHandle::PackStreamsInside(const StreamsInfo& streams) const {
    std::uint64_t end = base_ + kSignatureHeaderSize;
    // The check uses subtraction so that a huge packPos or pack size cannot wrap the sum; each
    // packed stream in turn must end within the volumes.
    if (streams.packPos > volumes_.Size() - std::min(volumes_.Size(), end))
        return false;
    end += streams.packPos;
    for (const std::uint64_t size : streams.packSizes) {
        if (size > volumes_.Size() - end)
            return false;
        end += size;
    }
    return true;
}

int ArchiveHandle::DecodeEncodedHeader(std::vector<std::uint8_t>& bytes, bool& encrypted) {
    StreamsInfo streams;
    if (!ParseEncodedHeader(bytes.data(), bytes.size(), streams) || !PackStreamsInside(streams))
        return UN7Z_BAD_HEADER;
    const Folder& folder = streams.folders.front();
    // Once any layer is encrypted the flag stays set, so failures in later layers are also
    // reported as a wrong password.
    encrypted = encrypted || folder.IsEncrypted();
    const std::uint64_t size = folder.UnpackSize();
    if (size > kLargestHeader)
        return UN7Z_BAD_HEADER;
    InStreamPtr stream;
    if (const int result = BuildFolderStream(
            streams, 0, volumes_, base_ + kSignatureHeaderSize + streams.packPos, keys_, stream))
        return result;
    // Grown as the data comes, so that a size the data does not back costs nothing.
    std::vector<std::uint8_t> decoded;
    // Reads in pieces of at most 1 MiB, so a stream that ends early stops the loop before memory
    // for the full claimed size is taken.
    while (decoded.size() < size) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - decoded.size(), 1 << 20));
        const std::size_t at = decoded.size();
        decoded.resize(at + piece);
        std::size_t got = 0;
        const int result = ReadFully(*stream, decoded.data() + at, piece, got);
        // Memory and read errors pass through unchanged. Any other failure or short read counts as
        // bad data, which becomes UN7Z_BAD_PASSWORD when the header is encrypted.
        if (result == UN7Z_NO_MEMORY || result == UN7Z_EREAD)
            return result;
        if (result != UN7Z_SUCCESS || got != piece)
            return encrypted ? UN7Z_BAD_PASSWORD : UN7Z_BAD_HEADER;
    }
    if (folder.crc && twlib::Crc32(0, decoded.data(), decoded.size()) != *folder.crc)
        return encrypted ? UN7Z_BAD_PASSWORD : UN7Z_BAD_HEADER;
    bytes = std::move(decoded);
    return UN7Z_SUCCESS;
}

int ArchiveHandle::Load() {
    std::vector<std::uint8_t> bytes;
    if (const int result = LoadHeaderBytes(bytes))
        return result;
    database_ = {};
    if (!bytes.empty()) {
        bool encrypted = false;
        // A decoded header may itself be another encoded header; four layers are followed, and a
        // fifth is refused.
        for (int i = 0; !bytes.empty() && bytes[0] == kIdEncodedHeader; ++i) {
            if (i == kMaxHeaderEncodings)
                return UN7Z_BAD_HEADER;
            if (const int result = DecodeEncodedHeader(bytes, encrypted))
                return result;
        }
        if (!ParseHeader(bytes.data(), bytes.size(), database_) ||
            !PackStreamsInside(database_.streams)) {
            // A failed parse leaves an empty database, and when any layer was encrypted the
            // failure is reported as UN7Z_BAD_PASSWORD.
            database_ = {};
            return encrypted ? UN7Z_BAD_PASSWORD : UN7Z_BAD_HEADER;
        }
    }
    // firstSubStream_ holds each folder's first index into subStreams; for example, counts 3, 1, 2
    // give 0, 3, 4.
    std::size_t first = 0;
    for (const std::uint32_t count : database_.streams.numSubStreams) {
        firstSubStream_.push_back(first);
        first += count;
    }
    loaded_ = true;
    return UN7Z_SUCCESS;
}

int ArchiveHandle::ReadHeader(Un7zHeaderData& header) {
    if (!loaded_)
        if (const int result = Load())
            return result;
    // The previous current entry is dropped even if it was never processed; past the last entry,
    // no entry is current.
    current_.reset();
    if (next_ >= database_.files.size())
        return UN7Z_END_ARCHIVE;
    const FileEntry& file = database_.files[next_];
    current_ = next_++;
    header = {};
    header.ArcName = volumes_.FirstPath().c_str();
    // FileName points into the database's own string, which lives as long as the loaded database.
    header.FileName = file.name.c_str();
    if (IsFolderEntry(file))
        header.Flags |= UN7Z_ENTRY_FOLDER;
    if (file.hasStream && database_.streams.folders[file.folder].IsEncrypted())
        header.Flags |= UN7Z_ENTRY_ENCRYPTED;
    if (IsSymlink(file))
        header.Flags |= UN7Z_ENTRY_SYMLINK;
    if (file.isAnti)
        header.Flags |= UN7Z_ENTRY_ANTI;
    if (file.crc) {
        header.Flags |= UN7Z_ENTRY_HAS_CRC;
        header.FileCRC = *file.crc;
    }
    if (file.mtime) {
        header.Flags |= UN7Z_ENTRY_HAS_MTIME;
        header.MTime = *file.mtime;
    }
    header.Attributes = file.attributes.value_or(0);
    header.UnpSize = file.size;
    return UN7Z_SUCCESS;
}

int ArchiveHandle::PositionAt(const FileEntry& file) {
    // The open stream is reused only for the same folder and only when the wanted file has not
    // been passed yet. Going back to an earlier file rebuilds the stream from the folder's start.
    if (!stream_ || streamFolder_ != file.folder || streamNext_ > file.subStream) {
        stream_.reset();
        streamNext_ = 0;
        streamFolder_ = file.folder;
        if (const int result = BuildFolderStream(
                database_.streams, file.folder, volumes_,
                base_ + kSignatureHeaderSize + database_.streams.packPos, keys_, stream_)) {
            stream_.reset();
            return result;
        }
    }
    // The files before it in a solid block are decoded and dropped.
    std::vector<std::uint8_t>& buffer = buffer_;
    // For example, extracting sub-streams 0 and then 2 of one folder decodes sub-stream 1 into the
    // buffer and discards it.
    for (; streamNext_ < file.subStream; ++streamNext_) {
        std::uint64_t left =
            database_.streams.subStreams[firstSubStream_[file.folder] + streamNext_].size;
        while (left > 0) {
            std::size_t got = 0;
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (const int result = ReadFully(*stream_, buffer.data(), want, got))
                return result;
            // A stream that ends before the sizes the header gives counts as damaged data.
            if (got != want)
                return UN7Z_BAD_DATA;
            left -= got;
        }
    }
    return UN7Z_SUCCESS;
}

int ArchiveHandle::Decode(const FileEntry& file, const Sink& sink) {
    if (HasNoData(file))
        return EmptyDataFails(file) ? UN7Z_BAD_DATA : UN7Z_SUCCESS;
    int result = PositionAt(file);
    std::uint32_t crc = 0;
    std::vector<std::uint8_t>& buffer = buffer_;
    std::uint64_t left = file.size;
    // The CRC runs over every byte read, and the sink sees each block after that; a sink error
    // ends the loop with the sink's code.
    while (result == UN7Z_SUCCESS && left > 0) {
        std::size_t got = 0;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        result = ReadFully(*stream_, buffer.data(), want, got);
        if (result == UN7Z_SUCCESS && got != want)
            result = UN7Z_BAD_DATA;
        if (result == UN7Z_SUCCESS) {
            crc = twlib::Crc32(crc, buffer.data(), got);
            left -= got;
            if (sink)
                result = sink(buffer.data(), got);
        }
    }
    if (result == UN7Z_SUCCESS && file.crc && crc != *file.crc)
        result = UN7Z_BAD_DATA;
    if (result != UN7Z_SUCCESS) {
        // After a failure the stream's position is unknown, so the stream is dropped and the next
        // file rebuilds it.
        stream_.reset();
        // 7z keeps no check of the password: data it does not open fails like damaged data.
        if (result == UN7Z_BAD_DATA && database_.streams.folders[file.folder].IsEncrypted())
            result = UN7Z_BAD_PASSWORD;
        return result;
    }
    // On success the stream stands just after this file, ready for the next sub-stream of the same
    // folder.
    streamNext_ = file.subStream + 1;
    return UN7Z_SUCCESS;
}

// Compared as given: a string made of it for every entry would cost an allocation each.
twlib::DestinationFolder& ArchiveHandle::DestinationFor(const char* folder) {
    // A destination that failed to open is not kept; the next call tries to open it again.
    if (!destination_ || destinationPath_ != folder || destination_->OpenError()) {
        destination_ = std::make_unique<twlib::DestinationFolder>(folder);
        destinationPath_ = folder;
    }
    return *destination_;
}

void ArchiveHandle::Rewind() {
    // The folder stream stays open; PositionAt rebuilds it once a wanted file lies behind it.
    next_ = 0;
    current_.reset();
    writtenName_.clear();
}

void ArchiveHandle::SetStaging(bool on) {
    staging_ = on;
    // Switching staging either way drops everything kept. Turning it on reads the budgets, with
    // kKeptInMemory passed along.
    kept_.Clear();
    if (on)
        kept_.SetBudgets(twlib::KeepingBudgets::Read("UN7Z_STAGING_MEMORY", "UN7Z_STAGING_FILES",
                                                     kKeptInMemory));
}

int ArchiveHandle::Test(std::size_t index, const FileEntry& file, const char* destination) {
    // Without staging, without a destination, for an entry without data, or when the destination
    // does not open, testing only decodes and checks.
    if (!staging_ || !destination || HasNoData(file))
        return Decode(file, {});
    twlib::DestinationFolder& folder = DestinationFor(destination);
    if (folder.OpenError())
        return Decode(file, {});
    // Kept entries belong to one destination, so testing toward another one discards them first.
    if (keptFor_ != destination) {
        kept_.Clear();
        keptFor_ = destination;
    }
    // A link's target is read back from memory only.
    kept_.BeginEntry(folder, index, file.size, 0, IsSymlink(file));
    const int result = Decode(file, [this](const std::uint8_t* data, std::size_t size) {
        kept_.Append(data, size);
        return UN7Z_SUCCESS;
    });
    kept_.EndEntry(result == UN7Z_SUCCESS);
    return result;
}

bool ArchiveHandle::ReplacesTaken(const FileEntry& file) const {
    // Overwriting allows the replacement outright; with keep-both set a taken name is never
    // replaced, and otherwise the client's callback decides.
    return overwrite_ ||
           (!keepBoth_ && replaceCallback_ && replaceCallback_(file.name.c_str()) != 0);
}

std::optional<int> ArchiveHandle::PlaceKept(std::size_t index, twlib::DestinationFolder& folder,
                                            const std::string& relative, const FileEntry& file) {
    // Data comes from the keep only when staging is on for this destination and Find holds this
    // entry at this size. Returning nullopt makes Extract decode and write instead.
    twlib::KeptEntries::Kept kept;
    // An empty file has no data to decode: it goes in place as data kept in memory does.
    if (!HasNoData(file) &&
        (!staging_ || keptFor_ != destinationPath_ || !kept_.Find(index, file.size, 0, kept)))
        return std::nullopt;
    std::string leaf;
    auto failedAt = twlib::KeptEntries::Step::Begin;
    const int error =
        kept_.Place(index, kept, folder, relative, overwrite_, keepBoth_, ModificationTime(file),
                    leaf, failedAt, [&] { return ReplacesTaken(file); });
    // A cross-device error from Place also falls back to decoding and writing.
    if (error == EXDEV)
        return std::nullopt;
    if (error == 0) {
        writtenName_ = twlib::WithLeaf(relative, leaf);
        return UN7Z_SUCCESS;
    }
    // Errors map by the step that failed. A taken name reports UN7Z_EXISTS only when overwriting
    // was not asked for.
    if (failedAt == twlib::KeptEntries::Step::Begin)
        return UN7Z_ECREATE;
    if (failedAt == twlib::KeptEntries::Step::Write)
        return UN7Z_EWRITE;
    return error == EEXIST && !overwrite_ ? UN7Z_EXISTS
           : error == EISDIR              ? UN7Z_ECREATE
                                          : UN7Z_ECLOSE;
}

bool ArchiveHandle::KeptTarget(std::size_t index, const FileEntry& file, std::string& target) {
    twlib::KeptEntries::Kept kept;
    // Only a target kept in memory is used; a target kept any other way is decoded again by the
    // caller.
    if (!staging_ || keptFor_ != destinationPath_ || !kept_.Find(index, file.size, 0, kept) ||
        kept.memory == nullptr)
        return false;
    target.assign(kept.memory, kept.size);
    return true;
}

int ArchiveHandle::WriteFile(twlib::DestinationFolder& destination, const std::string& relative,
                             const FileEntry& file) {
    // A name found taken is asked about before the decoding, which keeping it spares.
    bool overwrite = overwrite_;
    // Existence is checked only when the callback could change the answer, and a refusal avoids
    // decoding at all.
    if (!overwrite && !keepBoth_ && replaceCallback_ && destination.Exists(relative)) {
        if (!ReplacesTaken(file))
            return UN7Z_EXISTS;
        overwrite = true;
    }
    // Folders made for a file that then fails are removed again.
    const auto missingFolders = destination.MissingFoldersAbove(relative);
    twlib::OutputFile output;
    if (destination.BeginFile(relative, overwrite, output))
        return UN7Z_ECREATE;
    if (keepBoth_)
        output.KeepBoth();
    const int result = Decode(file, [&output](const std::uint8_t* data, std::size_t size) {
        return output.Write(data, size) ? UN7Z_EWRITE : UN7Z_SUCCESS;
    });
    if (result != UN7Z_SUCCESS) {
        output.Discard();
        // Folders are removed deepest first, because a parent cannot be removed while it still
        // holds its child.
        for (auto folder = missingFolders.rbegin(); folder != missingFolders.rend(); ++folder)
            destination.RemoveEmptyFolder(*folder);
        return result;
    }
    const twlib::FileTime modified = ModificationTime(file);
    int error = output.Commit(modified.seconds, modified.nanoseconds);
    // The name may be taken between the check and the commit; in that case the client is asked,
    // and the commit is retried once with overwriting allowed.
    if (error == EEXIST && !overwrite && ReplacesTaken(file)) {
        output.AllowOverwrite();
        error = output.Commit(modified.seconds, modified.nanoseconds);
    }
    if (error == EEXIST && !overwrite)
        return UN7Z_EXISTS;
    if (error == 0)
        writtenName_ = twlib::WithLeaf(relative, output.Leaf());
    return error == EISDIR ? UN7Z_ECREATE : error ? UN7Z_ECLOSE : UN7Z_SUCCESS;
}

int ArchiveHandle::Extract(std::size_t index, const FileEntry& file, const char* destination) {
    // A name that cannot become a safe relative path is refused. The exception is a folder entry
    // that names the destination itself, which needs no work.
    const auto relative = twlib::SafeRelativePath(file.name);
    if (!relative)
        return IsFolderEntry(file) && twlib::NamesDestinationItself(file.name) ? UN7Z_SUCCESS
                                                                               : UN7Z_ECREATE;
    twlib::DestinationFolder& folder = DestinationFor(destination ? destination : "");
    if (folder.OpenError())
        return UN7Z_ECREATE;
    if (IsFolderEntry(file))
        return folder.MakeFolders(*relative) ? UN7Z_ECREATE : UN7Z_SUCCESS;
    if (!IsSymlink(file)) {
        if (EmptyDataFails(file))
            return UN7Z_BAD_DATA;
        if (const auto placed = PlaceKept(index, folder, *relative, file))
            return *placed;
        return WriteFile(folder, *relative, file);
    }
    // The target is gathered into a string before any link is made, so its size is bounded first.
    if (file.size > kLongestLinkTarget)
        return UN7Z_BAD_DATA;
    std::string target;
    if (!KeptTarget(index, file, target))
        if (const int result = Decode(file, [&target](const std::uint8_t* data, std::size_t size) {
                target.append(reinterpret_cast<const char*>(data), size);
                return UN7Z_SUCCESS;
            }))
            return result;
    // Backslash separators become slashes before checking that the target stays inside the
    // destination. A NUL byte fails too, since it cannot be part of a path.
    std::replace(target.begin(), target.end(), '\\', '/');
    if (target.find('\0') != std::string::npos || !twlib::LinkTargetStaysInside(*relative, target))
        return UN7Z_ECREATE;
    // The destination refuses ".." over folders that do not exist yet.
    const auto slash = relative->rfind('/');
    if (slash != std::string::npos && folder.MakeFolders(relative->substr(0, slash)))
        return UN7Z_ECREATE;
    std::string leaf;
    // With keep-both, a free leaf name may be chosen and is reported in leaf. The retry after
    // asking the client overwrites and chooses no new name.
    int error = folder.CreateSymlink(*relative, target, overwrite_, keepBoth_ ? &leaf : nullptr);
    if (error == EEXIST && !overwrite_ && ReplacesTaken(file))
        error = folder.CreateSymlink(*relative, target, true);
    if (error == 0)
        writtenName_ = keepBoth_ ? twlib::WithLeaf(*relative, leaf) : *relative;
    return error == EEXIST && !overwrite_ ? UN7Z_EXISTS : error ? UN7Z_ECREATE : UN7Z_SUCCESS;
}

int ArchiveHandle::ProcessFile(int operation, const char* destination) {
    // Each entry is processed at most once per ReadHeader, because a second call finds no current
    // entry.
    if (!current_)
        return UN7Z_BAD_ARCHIVE;
    const std::size_t index = *current_;
    const FileEntry& file = database_.files[index];
    current_.reset();
    writtenName_.clear();
    // List mode, skipping and anti items all succeed without decoding or touching the disk.
    if (mode_ == UN7Z_OM_LIST || operation == UN7Z_SKIP || file.isAnti)
        return UN7Z_SUCCESS;
    // Folder entries have no data to test.
    if (operation == UN7Z_TEST)
        return IsFolderEntry(file) ? UN7Z_SUCCESS : Test(index, file, destination);
    if (operation == UN7Z_EXTRACT)
        return Extract(index, file, destination);
    return UN7Z_BAD_ARCHIVE;
}

} // namespace un7z
