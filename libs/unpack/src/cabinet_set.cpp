/*
 * Presents a set of cabinets, given any one of them, as a single cabinet stream. OpenCabinetSet
 * first checks that the file is a cabinet with a neighbour. SetReader then follows the previous
 * links back to the first cabinet and the next links on to the last. Join merges each folder that
 * runs across cabinets into one and keeps each spanning file's listing only where the file starts.
 * JoinedHeader writes one header whose folder entries point at offsets where every block is laid
 * out behind it. CabinetSetStream hands out that header, then one data block per call, reading
 * each block's parts from the member files and rewriting its sizes.
 */
#include "cabinet_set.h"

#include "cabinet_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace unpack {
namespace {

// What libarchive's cabinet reader takes in one header field.
constexpr std::size_t kMostListed = 0xFFFF;
// The joined header stores its total size and its data offsets in 32-bit fields, so the whole
// computed layout has to fit in them.
constexpr std::uint64_t kLargestJoined = 0xFFFFFFFF;
// A data block header holds a 32-bit checksum, then the 16-bit packed size and the 16-bit unpacked
// size, all little-endian. Reserved bytes, when a cabinet has any, follow it. The joined cabinet
// declares no reserve, so its blocks use just these 8 bytes.
constexpr std::size_t kBlockHeader = 8;

// `path` is where the cabinet was actually found, which may differ in case from the name its
// neighbour stores.
struct Member {
    std::string path;
    CabinetHeader header;
};

// `member` indexes the walked member list, and `first` is the block's part stored in that member.
struct JoinedBlock {
    std::size_t member = 0;
    CabinetBlock first;
    // The rest of a block cut at the end of `member`, which opens the cabinet after it.
    bool cut = false;
    CabinetBlock rest;
};

struct JoinedFolder {
    std::uint16_t compression = 0;
    std::vector<JoinedBlock> blocks;
    // A last block with an unpacked size of 0 that has not yet been given its rest means the
    // folder's data stops in the middle of a block. Join only calls this on folders that hold at
    // least one block.
    bool EndsCut() const { return blocks.back().first.unpackedSize == 0 && !blocks.back().cut; }
};

// `file` points into a member's header.files, so it stays valid only while those headers are
// neither changed nor destroyed. `folder` indexes the joined folder list.
struct JoinedFile {
    const CabinetFile* file = nullptr;
    std::size_t folder = 0;
};

// Cuts at either slash or backslash, so a stored name like "disk\b.cab" yields "b.cab".
std::string LeafOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Only '/' counts here: "a.cab" gives ".", "/a.cab" gives "/", and "x/y/a.cab" gives "x/y".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Little-endian, into bytes the caller has already sized. Only the low 16 bits are kept, so 0x1234
// becomes 0x34 then 0x12.
void Put16(std::string& bytes, std::size_t at, std::uint64_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& bytes, std::size_t at, std::uint64_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// stat follows symbolic links, so a link to a regular file is accepted.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A neighbour is looked for beside the cabinet that names it, by its name alone: a name written
// on a system that ignores case may differ in case from the file's. "" when it is not there.
std::string FindNeighbour(const std::string& folder, const std::string& leaf) {
    // The exact name is tried first, so the directory is scanned only when the case differs.
    const std::string exact = folder + "/" + leaf;
    if (IsRegularFile(exact))
        return exact;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    // The first case-insensitive match in readdir order is taken. When several files differ only
    // in case, which one wins depends on the directory's order.
    while (const dirent* entry = readdir(dir))
        if (strcasecmp(entry->d_name, leaf.c_str()) == 0 &&
            IsRegularFile(folder + "/" + entry->d_name)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    closedir(dir);
    return found;
}

// A neighbour that cannot be found is reported through `missing_`. Every other failure goes
// through `error_`. Both are the caller's strings.
class SetReader {
public:
    SetReader(std::string& missing, std::string& error) : missing_(missing), error_(error) {}

    // The set's cabinets in order, walked from `given` to both ends.
    std::optional<std::vector<Member>> Walk(const std::string& given) {
        // The chain grows backwards from `given`, is reversed so that the first cabinet sits in
        // front, and then grows forwards from `given`. For a set c1..c3 given as c2, it goes [c2],
        // then [c2,c1], then [c1,c2], then [c1,c2,c3]. Each step needs the 16-bit index to move by
        // exactly one, so neither loop can add more than 65536 cabinets even if the files name
        // each other in a circle.
        auto header = Read(given);
        if (!header)
            return std::nullopt;
        const std::string folder = FolderOf(given);
        std::vector<Member> chain{{given, std::move(*header)}};
        while (chain.back().header.flags & kCabinetHasPrevious) {
            auto before = Beside(folder, chain.back(), false);
            if (!before)
                return std::nullopt;
            chain.push_back(std::move(*before));
        }
        std::reverse(chain.begin(), chain.end());
        while (chain.back().header.flags & kCabinetHasNext) {
            auto after = Beside(folder, chain.back(), true);
            if (!after)
                return std::nullopt;
            chain.push_back(std::move(*after));
        }
        return chain;
    }

private:
    // Returning nullopt_t lets the same helper end functions that return any optional type.
    std::nullopt_t Fail(const std::string& reason) {
        error_ = reason;
        return std::nullopt;
    }

    std::optional<CabinetHeader> Read(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Fail(LeafOf(path) + ": " + std::strerror(errno));
        std::string reason;
        auto header = ReadCabinetHeader(fd, reason);
        // The header holds no descriptor, so the file is closed here. The stream reopens each
        // member later.
        close(fd);
        if (!header)
            return Fail(LeafOf(path) + ": " + reason);
        return header;
    }

    // The cabinet `from` names after or before it, which must say the same of `from`.
    std::optional<Member> Beside(const std::string& folder, const Member& from, bool after) {
        const CabinetHeader& own = from.header;
        auto other = Neighbour(folder, after ? own.next : own.previous);
        if (!other)
            return std::nullopt;
        const CabinetHeader& its = other->header;
        // The neighbour must have the same set id, an index one above or one below, and a flag
        // that points back towards `from`. For `from` at index 2 and `after`, the other cabinet
        // needs index 3 and kCabinetHasPrevious.
        if (its.setId != own.setId || its.index != own.index + (after ? 1 : -1) ||
            !(its.flags & (after ? kCabinetHasPrevious : kCabinetHasNext)))
            return Fail(LeafOf(other->path) + " is not the cabinet " +
                        (after ? "after " : "before ") + LeafOf(from.path) + " in its set");
        return other;
    }

    std::optional<Member> Neighbour(const std::string& folder, const std::string& name) {
        const std::string leaf = LeafOf(name);
        // Any directory part in the stored name is dropped, so a neighbour is only looked for in
        // the given cabinet's folder. "." and ".." would name directories, so they are rejected
        // outright rather than reported as missing.
        if (leaf.empty() || leaf == "." || leaf == "..")
            return Fail("a cabinet names its neighbour with no file name");
        const std::string path = FindNeighbour(folder, leaf);
        if (path.empty()) {
            // The reported path is built from the stored name, not from any file found on disk.
            missing_ = folder + "/" + leaf;
            return std::nullopt;
        }
        auto header = Read(path);
        if (!header)
            return std::nullopt;
        return Member{path, std::move(*header)};
    }

    std::string& missing_;
    std::string& error_;
};

bool ListsFileIn(const CabinetHeader& header, std::uint16_t mark, std::uint16_t other) {
    return std::any_of(header.files.begin(), header.files.end(), [&](const CabinetFile& file) {
        return file.folder == mark || file.folder == other;
    });
}

// One folder and one file list for the whole set: a folder that goes on in the next cabinet is
// one folder, and a file listed in every cabinet it lies in is listed once, where it starts.
bool Join(const std::vector<Member>& members, std::vector<JoinedFolder>& folders,
          std::vector<JoinedFile>& files, std::string& error) {
    for (std::size_t m = 0; m < members.size(); ++m) {
        const CabinetHeader& header = members[m].header;
        const std::string leaf = LeafOf(members[m].path);
        // A cabinet continues a folder exactly when the one before it lists a file going on into
        // the next cabinet, and the two must agree. For the first member `previousGoesOn` is
        // false, so `continues` must be false too, which guarantees that folders.back() exists
        // further down.
        const bool continues = ListsFileIn(header, kFolderFromPrevious, kFolderPreviousAndNext);
        const bool previousGoesOn =
            m > 0 && ListsFileIn(members[m - 1].header, kFolderToNext, kFolderPreviousAndNext);
        if (continues != previousGoesOn) {
            error = leaf + ": the cabinet does not continue the one before it";
            return false;
        }
        // Maps this cabinet's own folder indices to joined folder indices, for the file entries
        // below.
        std::vector<std::size_t> joinedIndex;
        for (std::size_t i = 0; i < header.folders.size(); ++i) {
            const CabinetFolder& folder = header.folders[i];
            if (folder.blocks.empty()) {
                error = leaf + ": a folder holds no data";
                return false;
            }
            std::size_t first = 0;
            // Only a continuing cabinet's first folder merges into the last joined folder. Every
            // other folder starts a new one.
            if (i == 0 && continues) {
                JoinedFolder& joined = folders.back();
                if (joined.compression != folder.compression) {
                    error = leaf + ": a folder changes its compression between cabinets";
                    return false;
                }
                // When the joined folder ends on a cut part, this cabinet's first block is that
                // block's rest. It is attached there and skipped below. Otherwise the folder
                // simply goes on with whole blocks.
                if (joined.EndsCut()) {
                    joined.blocks.back().cut = true;
                    joined.blocks.back().rest = folder.blocks.front();
                    first = 1;
                }
            } else {
                // A new folder cannot start while the previous folder still ends on half a block.
                if (!folders.empty() && folders.back().EndsCut()) {
                    error = leaf + ": a data block is cut short";
                    return false;
                }
                folders.push_back({folder.compression, {}});
            }
            for (std::size_t b = first; b < folder.blocks.size(); ++b)
                folders.back().blocks.push_back({m, folder.blocks[b]});
            joinedIndex.push_back(folders.size() - 1);
        }
        for (const CabinetFile& file : header.files) {
            std::size_t folder = 0;
            // These files were already listed in an earlier cabinet, the one where they start.
            if (file.folder == kFolderFromPrevious || file.folder == kFolderPreviousAndNext)
                continue;
            if (file.folder == kFolderToNext) {
                // A file going on into the next cabinet lies in this cabinet's last folder, the
                // one that continues.
                folder = joinedIndex.back();
            } else if (file.folder < joinedIndex.size()) {
                // For example, when this cabinet's folder 0 was merged into joined folder 4, a
                // file in folder 0 is listed in folder 4.
                folder = joinedIndex[file.folder];
            } else {
                error = leaf + ": a file lies in a folder the cabinet does not have";
                return false;
            }
            files.push_back({&file, folder});
        }
    }
    // No cabinet follows the last one, so its final folder cannot end on a cut block.
    if (folders.back().EndsCut()) {
        error = LeafOf(members.back().path) + ": a data block is cut short";
        return false;
    }
    if (folders.size() > kMostListed || files.size() > kMostListed ||
        std::any_of(folders.begin(), folders.end(),
                    [](const JoinedFolder& f) { return f.blocks.size() > kMostListed; })) {
        error = "the set lists more folders, files or blocks than one cabinet can";
        return false;
    }
    return true;
}

// The joined cabinet's header, folder and file lists, the folders' data laid out behind them.
bool JoinedHeader(const std::vector<Member>& members, const std::vector<JoinedFolder>& folders,
                  const std::vector<JoinedFile>& files, std::string& out, std::string& error) {
    // The layout is the 36-byte fixed header, 8 bytes per folder entry, then 16 bytes per file
    // plus its name and terminator, then the data. With 2 folders and one file named "a.txt",
    // files start at 36+16=52 and folder 0's data at 52+22=74.
    const std::uint64_t filesAt = kCabinetFixedHeader + 8 * folders.size();
    std::uint64_t at = filesAt;
    for (const JoinedFile& file : files)
        at += 16 + file.file->name.size() + 1;
    std::vector<std::uint64_t> dataAt;
    for (const JoinedFolder& folder : folders) {
        dataAt.push_back(at);
        for (const JoinedBlock& block : folder.blocks) {
            // A cut block is handed out as one block, so the packed sizes of both parts must fit
            // its 16-bit field.
            const std::size_t packed =
                block.first.packedSize + (block.cut ? block.rest.packedSize : 0);
            if (packed > 0xFFFF) {
                error = "a data block cut between cabinets is too large";
                return false;
            }
            at += kBlockHeader + packed;
        }
    }
    if (at > kLargestJoined) {
        error = "the set is too large to be read as one cabinet";
        return false;
    }
    const CabinetHeader& first = members.front().header;
    // The zero fill leaves the flags at 0: no previous, no next and no reserve, which is why
    // blocks are laid out without reserved bytes.
    out.assign(filesAt, '\0');
    out.replace(0, 4, "MSCF");
    // Offset 8 holds the total size and offset 16 the position of the first file entry.
    Put32(out, 8, at);
    Put32(out, 16, filesAt);
    out[24] = static_cast<char>(first.versionMinor);
    out[25] = static_cast<char>(first.versionMajor);
    Put16(out, 26, folders.size());
    Put16(out, 28, files.size());
    Put16(out, 32, first.setId);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::size_t entry = kCabinetFixedHeader + 8 * i;
        // Each folder entry holds its data offset, its block count and its compression.
        Put32(out, entry, dataAt[i]);
        Put16(out, entry + 4, folders[i].blocks.size());
        Put16(out, entry + 6, folders[i].compression);
    }
    for (const JoinedFile& joined : files) {
        std::string entry(16, '\0');
        Put32(entry, 0, joined.file->size);
        Put32(entry, 4, joined.file->folderOffset);
        // The joined index fits 16 bits because Join capped the folder count at kMostListed.
        Put16(entry, 8, joined.folder);
        Put16(entry, 10, joined.file->date);
        Put16(entry, 12, joined.file->time);
        Put16(entry, 14, joined.file->attributes);
        out += entry;
        out += joined.file->name;
        out += '\0';
    }
    return true;
}

// The joined cabinet block by block: its header, then each data block read from its member
// as libarchive comes to it. Each part's checksum is checked here, where the member's reserved
// bytes are known, and the joined block carries 0, which stands for none.
class CabinetSetStream final : public StreamSource {
public:
    CabinetSetStream(std::vector<Member> members, std::vector<JoinedFolder> folders,
                     std::string header)
        : members_(std::move(members)), folders_(std::move(folders)), buffer_(std::move(header)) {}
    ~CabinetSetStream() override {
        if (fd_ >= 0)
            close(fd_);
    }

    // The first call hands out the header. Each later call reads the next block into `buffer_` and
    // returns its size, returning 0 after the last block. Once an error is set, every call returns
    // -1. The pointer is only good until the next call, because `buffer_` is reused.
    long long Next(const void*& block) override {
        if (!error_.empty())
            return -1;
        if (headerGiven_) {
            // Finished folders are skipped until a block remains or every folder is done.
            while (folder_ < folders_.size() && block_ == folders_[folder_].blocks.size()) {
                ++folder_;
                block_ = 0;
            }
            if (folder_ == folders_.size())
                return 0;
            if (!ReadBlock(folders_[folder_].blocks[block_++]))
                return -1;
        }
        headerGiven_ = true;
        block = buffer_.data();
        return static_cast<long long>(buffer_.size());
    }
    const std::string& Error() const override { return error_; }
    std::string Compression() const override {
        return std::to_string(members_.size()) + " cabinets";
    }

private:
    // The checksum field stays 0. A cut block takes its unpacked size from its rest, since the
    // first part's is 0: parts of 1000 and 500 packed bytes give one block of 1500.
    bool ReadBlock(const JoinedBlock& joined) {
        buffer_.assign(kBlockHeader, '\0');
        if (!ReadPart(joined.member, joined.first))
            return false;
        std::size_t packed = joined.first.packedSize;
        std::uint16_t unpacked = joined.first.unpackedSize;
        if (joined.cut) {
            // The rest of a cut block always lies in the next member, the cabinet that continues
            // the folder.
            if (!ReadPart(joined.member + 1, joined.rest))
                return false;
            packed += joined.rest.packedSize;
            unpacked = joined.rest.unpackedSize;
        }
        Put16(buffer_, 4, packed);
        Put16(buffer_, 6, unpacked);
        return true;
    }

    bool Fail(std::size_t member, const char* reason) {
        error_ = LeafOf(members_[member].path) + ": " + reason;
        return false;
    }

    // One descriptor is kept and reopened only when the member changes, since consecutive blocks
    // mostly come from the same cabinet. The size is compared with the one seen while walking, to
    // notice a file that was replaced.
    bool Open(std::size_t member) {
        if (fd_ >= 0 && fdMember_ == member)
            return true;
        if (fd_ >= 0)
            close(fd_);
        fd_ = open(members_[member].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        fdMember_ = member;
        struct stat info {};
        if (fd_ < 0 || fstat(fd_, &info) != 0)
            return Fail(member, std::strerror(errno));
        if (static_cast<std::uint64_t>(info.st_size) != members_[member].header.fileSize)
            return Fail(member, "the cabinet changed while it was read");
        return true;
    }

    bool ReadPart(std::size_t member, const CabinetBlock& part) {
        if (!Open(member))
            return false;
        const std::size_t reserve = members_[member].header.blockReserve;
        // The block header, the member's own reserved bytes and the data are read in one go from
        // the offset found while walking.
        std::string bytes(kBlockHeader + reserve + part.packedSize, '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            // pread at an absolute offset. Short reads loop, EINTR is retried, and 0 means the
            // file ended early.
            const ssize_t got = pread(fd_, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(part.offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Fail(member, "the cabinet is cut short");
            done += static_cast<std::size_t>(got);
        }
        const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
        // The sizes are checked against those read while walking, so a file rewritten in between
        // is not trusted.
        if ((raw[4] | raw[5] << 8) != part.packedSize ||
            (raw[6] | raw[7] << 8) != part.unpackedSize)
            return Fail(member, "the cabinet changed while it was read");
        const std::uint32_t stored = static_cast<std::uint32_t>(raw[0]) | raw[1] << 8 |
                                     raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
        const unsigned char* data = raw + kBlockHeader + reserve;
        // The format counts a block's reserved bytes in its checksum; some writers leave them
        // out, and either is taken.
        const std::uint32_t dataSum = CabinetChecksum(data, part.packedSize, 0);
        // A stored 0 means no checksum. Otherwise the sum runs over the data first, then over the
        // size fields, with and without the reserved bytes.
        if (stored != 0 && CabinetChecksum(raw + 4, 4 + reserve, dataSum) != stored &&
            CabinetChecksum(raw + 4, 4, dataSum) != stored)
            return Fail(member, "checksum error in a data block");
        // Only the data follows the 8-byte header. Reserved bytes are dropped.
        buffer_.append(reinterpret_cast<const char*>(data), part.packedSize);
        return true;
    }

    std::vector<Member> members_;
    std::vector<JoinedFolder> folders_;
    std::string buffer_; // the header first, then the block handed out last
    // False until the first Next call, which hands out the header held in `buffer_`.
    bool headerGiven_ = false;
    std::size_t folder_ = 0;
    std::size_t block_ = 0;
    // -1 while no member is open.
    int fd_ = -1;
    std::size_t fdMember_ = 0;
    std::string error_;
};

} // namespace

std::unique_ptr<StreamSource> OpenCabinetSet(const std::string& path, std::string& missing,
                                             std::string& error) {
    // A file that cannot be opened, or that is no cabinet of a set, returns nothing with neither
    // string set. The caller can then read it some other way.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    const bool ofSet = StartsCabinetOfSet(fd);
    close(fd);
    if (!ofSet)
        return nullptr;
    auto members = SetReader(missing, error).Walk(path);
    if (!members)
        return nullptr;
    std::vector<JoinedFolder> folders;
    std::vector<JoinedFile> files;
    std::string header;
    if (!Join(*members, folders, files, error) ||
        !JoinedHeader(*members, folders, files, header, error))
        return nullptr;
    return std::make_unique<CabinetSetStream>(std::move(*members), std::move(folders),
                                              std::move(header));
}

} // namespace unpack
