#include "central_directory.h"

#include "archive_bytes.h"
#include "extra_fields.h"
#include "little_endian.h"
#include "twlib/codepage.h"
#include "twlib/safe_path.h"

#include <algorithm>
#include <utility>

namespace unzip32 {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// Enough for hundreds of thousands of entries; a larger directory is simply not indexed further.
constexpr std::uint64_t kMaxDirectoryRead = 64u << 20;
// Records libarchive is shown at a time in a large directory.
constexpr std::uint64_t kWindowEntries = 20000;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kFolder = 0040000;
constexpr std::uint32_t kLink = 0120000;
constexpr std::uint16_t kMeaninglessField = 0xFFFF;

// The archive, read at fixed offsets. Every local header is read, in file order: the archive's
// own window serves many of them with one read.
class ArchiveFile {
public:
    explicit ArchiveFile(const ArchiveBytes& archive) : archive_(archive) {}
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t Size() const { return archive_.Size(); }
    std::uint64_t Joined(std::uint32_t disk, std::uint64_t offset) const {
        return archive_.Joined(disk, offset);
    }
    bool NumbersDisks() const { return archive_.NumbersDisks(); }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
        // An empty directory: its buffer may be null, which no read may be handed.
        return size == 0 || archive_.ReadFully(offset, buffer, size);
    }

private:
    const ArchiveBytes& archive_;
};

// The directory's bytes, read a block at a time: a directory of a million records is never held
// whole beside the records made of it.
class DirectoryBytes {
public:
    DirectoryBytes(ArchiveFile& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), offset_(offset), size_(size) {}

    // The `count` bytes at `at` in the directory; null past its end or when they cannot be read.
    const unsigned char* At(std::uint64_t at, std::size_t count) {
        if (at > size_ || count > size_ - at)
            return nullptr;
        if (at < start_ || at + count > start_ + buffer_.size()) {
            buffer_.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(count, kBlockSize), size_ - at)));
            start_ = at;
            if (!file_.ReadAt(offset_ + at, buffer_.data(), buffer_.size())) {
                buffer_.clear();
                return nullptr;
            }
        }
        return buffer_.data() + (at - start_);
    }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    ArchiveFile& file_;
    const std::uint64_t offset_;
    const std::uint64_t size_;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;
};

struct EndRecord {
    std::uint64_t position = 0; // where the (ZIP64) end record starts: the directory ends there
    std::uint64_t classicPosition = 0; // where the end record of 22 bytes starts
    std::uint32_t disk = 0;            // the disk the end record is on: one less than the disks
    std::uint32_t directoryDisk = 0;
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    std::string comment;
};

bool FindEndRecord(ArchiveFile& file, std::uint64_t fileSize, EndRecord& end) {
    if (fileSize < kEndRecordSize)
        return false;
    const std::uint64_t tail = std::min<std::uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize);
    std::vector<unsigned char> buffer(tail);
    if (!file.ReadAt(fileSize - tail, buffer.data(), buffer.size()))
        return false;
    for (std::size_t i = buffer.size() - kEndRecordSize + 1; i-- > 0;) {
        const unsigned char* p = buffer.data() + i;
        if (Le32(p) != kEndSignature)
            continue;
        end.position = fileSize - tail + i;
        end.classicPosition = end.position;
        end.disk = Le16(p + 4);
        end.directoryDisk = Le16(p + 6);
        end.entries = Le16(p + 10);
        end.directorySize = Le32(p + 12);
        end.directoryOffset = Le32(p + 16);
        const std::size_t available = buffer.size() - i - kEndRecordSize;
        end.comment.assign(reinterpret_cast<const char*>(p + kEndRecordSize),
                           std::min<std::size_t>(Le16(p + 20), available));
        return true;
    }
    return false;
}

// A ZIP64 end record, when its locator stands right before the end record, replaces the values.
// In a self-extracting file the locator's offset is off by the bytes in front, so the record is
// also looked for right before the locator.
void ApplyZip64End(ArchiveFile& file, EndRecord& end) {
    constexpr std::uint64_t kLocatorSize = 20;
    constexpr std::uint64_t kRecordSize = 56;
    if (end.position < kLocatorSize + kRecordSize)
        return;
    unsigned char locator[kLocatorSize];
    if (!file.ReadAt(end.position - kLocatorSize, locator, sizeof locator) ||
        Le32(locator) != kZip64LocatorSignature)
        return;
    unsigned char record[kRecordSize];
    const std::uint64_t adjacent = end.position - kLocatorSize - kRecordSize;
    std::uint64_t at = Le64(locator + 8);
    if (!file.ReadAt(at, record, sizeof record) || Le32(record) != kZip64EndSignature) {
        at = adjacent;
        if (!file.ReadAt(at, record, sizeof record) || Le32(record) != kZip64EndSignature)
            return;
    }
    end.position = at;
    end.disk = Le32(record + 16);
    end.directoryDisk = Le32(record + 20);
    end.entries = Le64(record + 32);
    end.directorySize = Le64(record + 40);
    end.directoryOffset = Le64(record + 48);
}

// libarchive turns backslashes into slashes and marks folders with a trailing slash: a name is
// indexed by what stays. A view of the name itself, or of `storage` when it holds a backslash.
std::string_view IndexKey(std::string_view name, std::string& storage) {
    if (name.find('\\') != std::string_view::npos) {
        storage.assign(name);
        std::replace(storage.begin(), storage.end(), '\\', '/');
        name = storage;
    }
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    return name;
}

// Keeps another name of the record only when libarchive could report it differently: most local
// headers repeat the central name, and a hundred thousand copies of it would be kept for nothing.
void AddOtherName(CentralRecord& record, std::string name) {
    std::string keyStorage;
    std::string otherStorage;
    const std::string_view key = IndexKey(name, keyStorage);
    if (key == IndexKey(record.name, otherStorage))
        return;
    for (const std::string& other : record.Others())
        if (IndexKey(other, otherStorage) == key)
            return;
    record.AddOther(std::move(name));
}

std::string DecodedName(std::string_view raw, bool utf8) {
    return twlib::VisibleName(utf8 ? raw : twlib::Cp437ToUtf8(raw));
}

// A name without the UTF-8 flag is CP437 by the format, and libarchive reads it so. A Unix
// archiver stores the system's own bytes, UTF-8 on any system of today; and CP437 would split a
// CP932 name at the backslash byte inside a character.
std::optional<std::string> PreferredName(std::string_view raw, bool utf8, std::uint8_t host) {
    if (utf8)
        return std::nullopt;
    const bool ascii = std::all_of(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::optional<std::string> name;
    if (host == kUnixHost && !ascii && twlib::IsValidUtf8(raw))
        name = std::string(raw);
    else
        name = twlib::NameWithDoubleByteBackslash(raw);
    if (!name)
        return std::nullopt;
    std::replace(name->begin(), name->end(), '\\', '/');
    return twlib::VisibleName(*name);
}

// The UTF-8 name of an Info-ZIP Unicode path field (0x7075), which readers prefer.
void AddUnicodePathNames(const unsigned char* extra, std::size_t size, CentralRecord& record) {
    ForEachExtraField(
        extra, size, [&](std::uint16_t id, const unsigned char* data, std::size_t length) {
            if (id == 0x7075 && length > 5 && data[0] == 1)
                AddOtherName(
                    record,
                    DecodedName({reinterpret_cast<const char*>(data + 5), length - 5}, true));
        });
}

// Whether libarchive refuses the local header for its extra block: a field that runs past the
// block, a time field without its flags, an AES field too short, a ZIP64 field without the sizes
// the header leaves to it. A block shorter than a field's header cannot be shown to it otherwise
// and is left alone.
bool RefusedExtraBlock(const unsigned char* extra, std::size_t size, const unsigned char* local) {
    std::size_t zip64Needed = 0;
    for (std::size_t field : {18, 22})
        if (Le32(local + field) == 0xFFFFFFFF)
            zip64Needed += 8;
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint16_t id = Le16(extra + at);
        const std::size_t length = Le16(extra + at + 2);
        if (at + 4 + length > size || (id == 0x5455 && length == 0) ||
            (id == 0x9901 && length < 6) || (id == 0x0001 && length < zip64Needed))
            return true;
        at += 4 + length;
    }
    return false;
}

BytePatch Patch32(std::uint64_t position, std::uint32_t value) {
    BytePatch patch{position, {}};
    for (int i = 0; i < 4; ++i)
        patch.bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return patch;
}

// libarchive takes an entry's name from its local header, which may differ from the central one.
// A local extra block libarchive refuses, while the central directory describes the entry whole,
// is shown to it as one field of no meaning: the entry is read as the directory says.
void ReadLocalNames(ArchiveFile& file, std::string_view centralName, CentralRecord& record,
                    CentralDirectory& directory) {
    unsigned char header[30];
    if (!file.ReadAt(record.localHeaderOffset, header, sizeof header) ||
        Le32(header) != kLocalSignature)
        return;
    const std::size_t nameLength = Le16(header + 26);
    const std::size_t extraLength = Le16(header + 28);
    std::vector<unsigned char> rest(nameLength + extraLength);
    if (!file.ReadAt(record.localHeaderOffset + sizeof header, rest.data(), rest.size()))
        return;
    const bool utf8 = (Le16(header + 6) & 0x0800) != 0;
    record.localNameBytesAgree =
        centralName == std::string_view(reinterpret_cast<const char*>(rest.data()), nameLength);
    AddOtherName(record,
                 DecodedName({reinterpret_cast<const char*>(rest.data()), nameLength}, utf8));
    AddUnicodePathNames(rest.data() + nameLength, extraLength, record);
    if (extraLength >= 4 && RefusedExtraBlock(rest.data() + nameLength, extraLength, header))
        directory.repairs.push_back(
            Patch32(record.localHeaderOffset + sizeof header + nameLength,
                    kMeaninglessField | static_cast<std::uint32_t>(extraLength - 4) << 16));
}

// Unix attributes may name a type this platform has no use for in an archive (a device, a
// socket, a made-up one) or none libarchive knows; libarchive then hands out no data at all. Such
// an entry is a regular file here, so its data is read and checked like any other: libarchive is
// shown the regular-file type. Type 0 is taken for a regular file already; folders and links keep
// theirs.
void ReadOddTypeAsRegular(std::uint8_t host, std::uint32_t attributes, std::uint64_t position,
                          CentralDirectory& directory) {
    const std::uint32_t type = (attributes >> 16) & kTypeMask;
    if (host != kUnixHost || type == 0 || type == kRegular || type == kFolder || type == kLink)
        return;
    directory.repairs.push_back(
        Patch32(position, (attributes & ~(kTypeMask << 16)) | (kRegular << 16)));
}

// The ZIP64 field holds only the values whose 32-bit fields are full, in this order.
void ApplyExtraFields(const unsigned char* extra, std::size_t size, CentralRecord& record) {
    const bool sizeInZip64 = record.size == 0xFFFFFFFF;
    const bool compressedInZip64 = record.compressedSize == 0xFFFFFFFF;
    const bool offsetInZip64 = record.localHeaderOffset == 0xFFFFFFFF;
    ForEachExtraField(
        extra, size, [&](std::uint16_t id, const unsigned char* data, std::size_t length) {
            if (id == 0x0001) {
                std::size_t used = 0;
                for (auto [wanted, field] : {std::pair{sizeInZip64, &record.size},
                                             std::pair{compressedInZip64, &record.compressedSize},
                                             std::pair{offsetInZip64, &record.localHeaderOffset}}) {
                    if (wanted && used + 8 <= length) {
                        *field = Le64(data + used);
                        used += 8;
                    }
                }
            } else if (id == 0x9901 && length >= 7 && record.method == 99) {
                record.method = Le16(data + 5);
            }
        });
}

// Disk 0, every entry on it, the directory where it lies in the joined parts. An archive too
// large for the end record's 32-bit fields is left as it is.
void JoinEndRecord(const EndRecord& end, const ArchiveBytes& archive, CentralDirectory& directory) {
    const std::uint64_t offset = archive.Joined(end.directoryDisk, end.directoryOffset);
    if (end.position != end.classicPosition || end.entries > 0xFFFF || offset >= 0xFFFFFFFF)
        return;
    const auto entries = static_cast<std::uint32_t>(end.entries);
    directory.joinedOffsets.push_back(Patch32(end.classicPosition + 4, 0));
    directory.joinedOffsets.push_back(Patch32(end.classicPosition + 8, entries | entries << 16));
    directory.joinedOffsets.push_back(
        Patch32(end.classicPosition + 16, static_cast<std::uint32_t>(offset)));
}

// The record's disk 0 and its local header where it lies in the joined parts.
void JoinRecordOffset(const unsigned char* record, std::uint64_t position, std::uint64_t joined,
                      CentralDirectory& directory) {
    if (directory.joinedOffsets.empty() || Le32(record + 42) == 0xFFFFFFFF || joined >= 0xFFFFFFFF)
        return;
    directory.joinedOffsets.push_back(
        Patch32(position + 34, static_cast<std::uint32_t>(Le16(record + 36)) << 16));
    directory.joinedOffsets.push_back(Patch32(position + 42, static_cast<std::uint32_t>(joined)));
}

void ReadRecords(ArchiveFile& file, const EndRecord& end, std::uint64_t fileSize,
                 CentralDirectory& directory) {
    // Self-extracting files put data in front; the directory then sits later than declared.
    const std::uint64_t declaredEnd =
        file.Joined(end.directoryDisk, end.directoryOffset) + end.directorySize;
    const std::uint64_t shift = end.position > declaredEnd ? end.position - declaredEnd : 0;
    const std::uint64_t offset = file.Joined(end.directoryDisk, end.directoryOffset) + shift;
    directory.archiveStart = std::min(offset, fileSize);
    if (offset > fileSize || end.directorySize > fileSize - offset)
        return;
    const std::uint64_t size = std::min(end.directorySize, kMaxDirectoryRead);
    DirectoryBytes bytes(file, offset, size);
    // Every record takes 46 bytes at least; growing the vector instead would hold up to twice
    // its size while it moves.
    directory.records.reserve(std::min<std::uint64_t>(end.entries, size / 46));
    // Windows only where libarchive, which hands entries out in the order of their local headers
    // and hides Mac resource forks, hands out one entry a record in directory order; and where a
    // plain end record can describe each.
    bool windows = shift == 0 && !file.NumbersDisks();
    std::uint64_t lastLocal = 0;
    std::size_t at = 0;
    while (directory.records.size() < end.entries && at + 46 <= size) {
        const unsigned char* p = bytes.At(at, 46);
        if (p == nullptr || Le32(p) != kCentralSignature)
            return;
        const std::size_t nameLength = Le16(p + 28);
        const std::size_t extraLength = Le16(p + 30);
        const std::size_t commentLength = Le16(p + 32);
        const std::size_t recordSize = 46 + nameLength + extraLength + commentLength;
        p = bytes.At(at, recordSize);
        if (p == nullptr)
            return;
        CentralRecord record;
        const std::string_view rawName(reinterpret_cast<const char*>(p + 46), nameLength);
        if (directory.records.size() % kWindowEntries == 0)
            directory.windowStarts.push_back(offset + at);
        const bool utf8 = (Le16(p + 8) & 0x0800) != 0;
        record.name = directory.names.Keep(DecodedName(rawName, utf8));
        const std::uint8_t host = p[5];
        if (auto preferred = PreferredName(rawName, utf8, host))
            record.SetPreferred(std::move(*preferred));
        record.method = Le16(p + 10);
        record.crc = Le32(p + 16);
        record.compressedSize = Le32(p + 20);
        record.size = Le32(p + 24);
        record.localHeaderOffset = Le32(p + 42);
        record.encrypted = (Le16(p + 8) & 0x0001) != 0;
        ApplyExtraFields(p + 46 + nameLength, extraLength, record);
        AddUnicodePathNames(p + 46 + nameLength, extraLength, record);
        record.EndCentralOthers();
        record.localHeaderOffset = file.Joined(Le16(p + 34), record.localHeaderOffset) + shift;
        if (file.NumbersDisks())
            JoinRecordOffset(p, offset + at, record.localHeaderOffset, directory);
        ReadLocalNames(file, rawName, record, directory);
        ReadOddTypeAsRegular(host, Le32(p + 38), offset + at + 38, directory);
        directory.archiveStart = std::min(directory.archiveStart, record.localHeaderOffset);
        windows = windows && (directory.records.empty() || record.localHeaderOffset > lastLocal) &&
                  record.localHeaderOffset + record.compressedSize < offset &&
                  !rawName.starts_with("__MACOSX/");
        lastLocal = record.localHeaderOffset;
        directory.records.push_back(std::move(record));
        at += recordSize;
    }
    directory.complete = directory.records.size() == end.entries;
    directory.windowsEnd = offset + at;
    if (!directory.complete || directory.records.size() <= kWindowEntries || !windows ||
        directory.windowsEnd >= 0xFFFFFFFF)
        directory.windowStarts = std::vector<std::uint64_t>();
}

std::uint32_t KeyHash(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

void IndexNames(CentralDirectory& directory) {
    auto& byHash = directory.nameHashes;
    std::string storage;
    byHash.reserve(directory.records.size());
    for (std::size_t i = 0; i < directory.records.size(); ++i) {
        const CentralRecord& record = directory.records[i];
        const auto number = static_cast<std::uint32_t>(i);
        byHash.emplace_back(KeyHash(IndexKey(record.name, storage)), number);
        for (const auto& name : record.Others())
            byHash.emplace_back(KeyHash(IndexKey(name, storage)), number);
    }
    std::sort(byHash.begin(), byHash.end());
}

} // namespace

CentralDirectory ReadCentralDirectory(ArchiveBytes& archive) {
    CentralDirectory directory;
    EndRecord end;
    {
        ArchiveFile named(archive);
        if (!FindEndRecord(named, named.Size(), end))
            return directory;
        ApplyZip64End(named, end);
    }
    // The parts before the named one change every position; the end record is read again.
    if (end.disk > 0 && archive.SpanDisks(end.disk + 1)) {
        ArchiveFile joined(archive);
        FindEndRecord(joined, joined.Size(), end);
        ApplyZip64End(joined, end);
        JoinEndRecord(end, archive, directory);
    }
    ArchiveFile file(archive);
    directory.endRecordFound = true;
    directory.declaredEntries = end.entries;
    directory.comment = end.comment;
    ReadRecords(file, end, file.Size(), directory);
    IndexNames(directory);
    return directory;
}

const std::string* CentralRecord::Preferred() const {
    return rare_ && rare_->preferred ? &*rare_->preferred : nullptr;
}

void CentralRecord::SetPreferred(std::string preferred) {
    Rare().preferred = std::move(preferred);
}

const std::vector<std::string>& CentralRecord::Others() const {
    static const std::vector<std::string> none;
    return rare_ ? rare_->others : none;
}

void CentralRecord::AddOther(std::string other) {
    Rare().others.push_back(std::move(other));
}

void CentralRecord::EndCentralOthers() {
    if (rare_)
        rare_->centralOthers = rare_->others.size();
}

CentralRecord::RareNames& CentralRecord::Rare() {
    if (!rare_)
        rare_ = std::make_unique<RareNames>();
    return *rare_;
}

DirectoryWindow WindowFrom(const CentralDirectory& directory, std::uint64_t entry) {
    const auto& starts = directory.windowStarts;
    if (starts.empty() || !directory.complete)
        return {};
    // Past the last record: the last window, which a walk skips to its end.
    const std::uint64_t number = std::min<std::uint64_t>(entry / kWindowEntries, starts.size() - 1);
    DirectoryWindow window;
    window.whole = false;
    window.firstEntry = number * kWindowEntries;
    window.entries = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kWindowEntries, directory.records.size() - window.firstEntry));
    window.start = starts[number];
    window.last = number + 1 == starts.size();
    window.end = window.last ? directory.windowsEnd : starts[number + 1];
    return window;
}

bool NamedByCentralDirectory(const CentralRecord& record, const std::string& name) {
    if (record.localNameBytesAgree)
        return true;
    std::string keyStorage;
    std::string otherStorage;
    const std::string_view key = IndexKey(name, keyStorage);
    const auto& others = record.Others();
    const auto central = others.begin() + static_cast<std::ptrdiff_t>(record.CentralOthers());
    return key == IndexKey(record.name, otherStorage) ||
           std::any_of(others.begin(), central, [&](const std::string& other) {
               return IndexKey(other, otherStorage) == key;
           });
}

CentralIndex::CentralIndex(const CentralDirectory& directory)
    : directory_(directory), taken_(directory.records.size(), false) {}

bool CentralIndex::Names(std::size_t record, std::string_view key) const {
    const CentralRecord& named = directory_.records[record];
    std::string storage;
    if (IndexKey(named.name, storage) == key)
        return true;
    return std::any_of(named.Others().begin(), named.Others().end(),
                       [&](const std::string& name) { return IndexKey(name, storage) == key; });
}

const CentralRecord* CentralIndex::Take(const std::string& name) {
    std::string storage;
    const std::string_view key = IndexKey(name, storage);
    const std::uint32_t hash = KeyHash(key);
    // Records of equal hash come in directory order; the first untaken one that has the name.
    const auto& byHash = directory_.nameHashes;
    auto it = std::lower_bound(byHash.begin(), byHash.end(), std::pair{hash, std::uint32_t{0}});
    for (; it != byHash.end() && it->first == hash; ++it) {
        if (taken_[it->second] || !Names(it->second, key))
            continue;
        taken_[it->second] = true;
        return &directory_.records[it->second];
    }
    return nullptr;
}

std::vector<const CentralRecord*> CentralIndex::Untaken() const {
    std::vector<const CentralRecord*> records;
    for (std::size_t i = 0; i < taken_.size(); ++i)
        if (!taken_[i])
            records.push_back(&directory_.records[i]);
    return records;
}

} // namespace unzip32
