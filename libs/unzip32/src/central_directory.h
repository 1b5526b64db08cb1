#pragma once

#include "name_arena.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace unzip32 {

class ArchiveBytes;

// Unix, as the system that made an entry: its attributes carry a file type, and its names are
// the system's own bytes.
constexpr std::uint8_t kUnixHost = 3;

// What the central directory says of one entry; libarchive does not expose these fields. A
// directory of a million entries keeps a million of these: only what the walks ask for is kept.
struct CentralRecord {
    std::string_view name; // UTF-8, as libarchive gives it; held by the directory's names
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0; // in the file, bytes in front of the archive included
    std::uint32_t crc = 0;
    std::uint16_t method = 0; // the real method, also for WinZip AES entries
    bool encrypted = false;
    // Whether the local header stores the name in the central header's bytes; its flags may still
    // read them otherwise.
    bool localNameBytesAgree = true;

    // The name to use instead of libarchive's reading of the bytes as CP437: a Unix system's
    // own name in UTF-8, or a name whose double-byte characters end in a backslash byte, which
    // libarchive would split into folders. Null when libarchive's reading stands.
    const std::string* Preferred() const;
    void SetPreferred(std::string preferred);
    // Other names libarchive may give this entry: first the central header's Unicode path field,
    // then its local header's name and Unicode path field.
    const std::vector<std::string>& Others() const;
    void AddOther(std::string other);
    // How many of Others() the central header gives; EndCentralOthers() marks where they end.
    std::size_t CentralOthers() const { return rare_ ? rare_->centralOthers : 0; }
    void EndCentralOthers();

private:
    // Few entries have other names: a directory of a million entries keeps no room for them.
    struct RareNames {
        std::optional<std::string> preferred;
        std::vector<std::string> others;
        std::size_t centralOthers = 0;
    };
    RareNames& Rare();

    std::unique_ptr<RareNames> rare_;
};

// Four bytes libarchive is shown in place of the archive's own at `position`.
struct BytePatch {
    std::uint64_t position;
    unsigned char bytes[4];
};

// A run of the directory's records that libarchive is shown as a directory of its own: it keeps
// some 150 bytes for every record it is shown. Only where it hands out one entry a record, in
// directory order, do runs follow each other as the whole directory would.
struct DirectoryWindow {
    bool whole = true;            // the archive as it is; the fields below then do not count
    std::uint64_t firstEntry = 0; // the number of the run's first record
    std::uint32_t entries = 0;
    std::uint64_t start = 0; // where the run's records lie in the file
    std::uint64_t end = 0;
    bool last = true;
};

struct CentralDirectory {
    bool endRecordFound = false;
    std::uint64_t declaredEntries = 0;
    std::string comment; // the archive comment, bytes as stored
    // Complete only when `complete`; a damaged or oversized directory leaves what could be read.
    std::vector<CentralRecord> records;
    bool complete = false;
    // Where the archive's own bytes begin: what comes before is a self-extracting module or
    // whatever else the ZIP archive was found behind.
    std::uint64_t archiveStart = 0;
    // In an archive split over disks, what makes each offset of the end record and the records
    // read as one in the joined parts, and the disk numbers read as 0: how libarchive, which reads
    // one disk only, is shown the whole.
    std::vector<BytePatch> joinedOffsets;
    // What else libarchive is shown in place of the archive's own bytes (see ArchiveView).
    std::vector<BytePatch> repairs;
    // The names of the records.
    NameArena names;
    // Where every kWindowEntries-th record starts, and where the last one ends, when libarchive
    // may be shown the directory a window at a time; empty when it is shown whole.
    std::vector<std::uint64_t> windowStarts;
    std::uint64_t windowsEnd = 0;
    // (hash of a name's index key, record number) for every name of every record, sorted: how
    // CentralIndex finds records without copying a name. Equal hashes of different names only
    // cost a comparison.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nameHashes;
};

// Reads the end record and the central directory with bounded reads: the directory is read only
// up to a fixed size, whatever it declares. An end record that counts disks puts the archive's
// earlier parts in front of it.
CentralDirectory ReadCentralDirectory(ArchiveBytes& archive);

// The window libarchive is shown for reading from record number `entry` on.
DirectoryWindow WindowFrom(const CentralDirectory& directory, std::uint64_t entry);

// Whether `name`, as libarchive reports the entry of `record`, is a name the central directory
// gives it. A local header that spells the name in other bytes disagrees with the directory, and
// one of the two is damaged.
bool NamedByCentralDirectory(const CentralRecord& record, const std::string& name);

// Finds the record of each entry libarchive reports, by any of its names, in directory order.
class CentralIndex {
public:
    explicit CentralIndex(const CentralDirectory& directory);
    // The record for `name` not handed out yet, or null.
    const CentralRecord* Take(const std::string& name);
    // The records never handed out, in directory order.
    std::vector<const CentralRecord*> Untaken() const;

private:
    // Whether `key` is the index key of one of the names of record number `record`.
    bool Names(std::size_t record, std::string_view key) const;

    const CentralDirectory& directory_;
    std::vector<bool> taken_;
};

} // namespace unzip32
