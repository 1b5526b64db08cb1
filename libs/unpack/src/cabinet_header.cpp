/*
 * Parses a cabinet's header from a file descriptor into a CabinetHeader: the fixed header, an
 * optional reserve area, the names of a previous and next cabinet, each folder with the chain of
 * its data blocks, and the file list. Parser walks these in file order, reading through FileBytes,
 * which serves small reads from a 64 KiB window filled with pread. Every failure puts a reason
 * into the caller's error string and stops parsing. StartsCabinetOfSet looks only at the fixed
 * header, and CabinetChecksum XORs a byte range into a seed.
 */
#include "cabinet_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace unpack {
namespace {

// Names longer than this have no terminator within the bytes read and are rejected.
constexpr std::size_t kLongestName = 255;
// A larger header reserve is taken as damage.
constexpr std::uint16_t kLargestHeaderReserve = 60000;

// No bounds check: the caller must hold at least at + 2 bytes (at + 4 for Le32), which the
// fixed-size reads below ensure.
std::uint16_t Le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(bytes, at)) |
           static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

// The header's bytes read through a window, as they lie close together: the block headers of a
// large folder would otherwise cost a read each.
class FileBytes {
public:
    FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // Exactly `count` bytes at `offset`, all inside the file.
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) {
        // Written as count > size_ - offset so a huge count cannot wrap the sum; e.g. size_ 100,
        // offset 90, count 20 fails.
        if (offset > size_ || count > size_ - offset)
            return false;
        // Reads larger than the window go straight to the file and leave the window as it is.
        if (count > kWindow)
            return ReadDirect(offset, count, out);
        // Any byte outside the window refills it, starting at offset and running 64 KiB or to the
        // end; e.g. size_ 100000 and offset 90000 give a 10000-byte window.
        if (offset < windowAt_ || offset + count > windowAt_ + window_.size()) {
            windowAt_ = offset;
            if (!ReadDirect(
                    offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - offset)),
                    window_))
                return false;
        }
        out.assign(window_, static_cast<std::size_t>(offset - windowAt_), count);
        return true;
    }

    // A terminated name at `offset`; its length with the terminator in `used`.
    bool ReadName(std::uint64_t offset, bool mayBeEmpty, std::string& name, std::uint64_t& used) {
        // Reads up to 256 bytes, fewer near the end; e.g. "a.cab" with its terminator gives name
        // "a.cab" and used 6, while a name with no terminator in range fails.
        if (offset >= size_)
            return false;
        std::string bytes;
        if (!Read(
                offset,
                static_cast<std::size_t>(std::min<std::uint64_t>(kLongestName + 1, size_ - offset)),
                bytes))
            return false;
        const std::size_t end = bytes.find('\0');
        if (end == std::string::npos || (end == 0 && !mayBeEmpty))
            return false;
        name = bytes.substr(0, end);
        used = end + 1;
        return true;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;

    bool ReadDirect(std::uint64_t offset, std::size_t count, std::string& out) const {
        // Retries EINTR; an early end of file or an error fails and empties out, so a failed
        // refill leaves an empty window.
        out.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got =
                pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                out.clear();
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    int fd_;
    std::uint64_t size_;
    std::string window_;
    std::uint64_t windowAt_ = 0;
};

struct Parser {
    FileBytes& file;
    CabinetHeader& header;
    std::string& error;
    // End offset of the previous folder's blocks, 0 before the first folder.
    std::uint64_t dataEnd = 0;

    bool Fail(const char* reason) {
        error = reason;
        return false;
    }

    bool Neighbour(std::uint64_t& at, std::string& cabinet) {
        std::string disk;
        std::uint64_t used = 0;
        // The cabinet name must not be empty, the disk name may be; at moves past both.
        if (!file.ReadName(at, false, cabinet, used))
            return Fail("the name of a neighbouring cabinet is damaged");
        at += used;
        if (!file.ReadName(at, true, disk, used))
            return Fail("the name of a neighbouring disk is damaged");
        at += used;
        return true;
    }

    // Each folder's blocks lie behind those of the folder before it, which bounds the work a
    // header can ask for by the size of the file.
    bool Blocks(CabinetFolder& folder, std::uint64_t at, std::uint16_t count) {
        // A folder's blocks may not start before the previous folder's end, so no byte is walked
        // twice and the work stays bounded by the file size.
        if (at < dataEnd)
            return Fail("the data of two folders overlap");
        std::string bytes;
        for (std::uint16_t i = 0; i < count; ++i) {
            // A block header is 8 bytes; the 16-bit words at 4 and 6 are kept with the offset, and
            // the next block follows the reserve and packedSize bytes of data.
            if (!file.Read(at, 8, bytes))
                return Fail("a data block lies beyond the end of the cabinet");
            CabinetBlock block{at, Le16(bytes, 4), Le16(bytes, 6)};
            const std::uint64_t size = 8u + header.blockReserve + block.packedSize;
            // at lies inside the file once the read succeeded, so fileSize - at cannot wrap; e.g.
            // fileSize 1000, at 900, no reserve and packedSize 100 need 108 bytes and fail.
            if (size > header.fileSize - at)
                return Fail("a data block lies beyond the end of the cabinet");
            folder.blocks.push_back(block);
            at += size;
        }
        dataEnd = at;
        return true;
    }

    bool Files(std::uint64_t at, std::uint16_t count) {
        std::string bytes;
        for (std::uint16_t i = 0; i < count; ++i) {
            // Each file record is 16 fixed bytes, two 32-bit then four 16-bit fields, followed by
            // its terminated name, so the next record starts 16 + used bytes on.
            if (!file.Read(at, 16, bytes))
                return Fail("the file list lies beyond the end of the cabinet");
            CabinetFile entry{Le32(bytes, 0),  Le32(bytes, 4),  Le16(bytes, 8),
                              Le16(bytes, 10), Le16(bytes, 12), Le16(bytes, 14)};
            std::uint64_t used = 0;
            if (!file.ReadName(at + 16, false, entry.name, used))
                return Fail("a file name in the cabinet is damaged");
            at += 16 + used;
            header.files.push_back(std::move(entry));
        }
        return true;
    }

    bool Parse() {
        std::string bytes;
        if (!file.Read(0, kCabinetFixedHeader, bytes) || bytes.compare(0, 4, "MSCF") != 0)
            return Fail("the cabinet header is cut short");
        // Fixed-header offsets: file list at 16, version bytes at 24 and 25, folder and file
        // counts at 26 and 28, flags at 30, set id at 32, index at 34.
        const std::uint32_t filesAt = Le32(bytes, 16);
        header.versionMinor = static_cast<std::uint8_t>(bytes[24]);
        header.versionMajor = static_cast<std::uint8_t>(bytes[25]);
        const std::uint16_t folders = Le16(bytes, 26);
        const std::uint16_t files = Le16(bytes, 28);
        header.flags = Le16(bytes, 30);
        header.setId = Le16(bytes, 32);
        header.index = Le16(bytes, 34);
        if (folders == 0 || files == 0)
            return Fail("the cabinet lists no folder or no file");
        std::uint64_t at = kCabinetFixedHeader;
        std::uint8_t folderReserve = 0;
        // The reserve fields take 4 bytes: the header reserve size, then one byte each for folder
        // records and data blocks; the header reserve itself is skipped.
        if (header.flags & kCabinetHasReserve) {
            if (!file.Read(at, 4, bytes))
                return Fail("the cabinet header is cut short");
            const std::uint16_t headerReserve = Le16(bytes, 0);
            if (headerReserve > kLargestHeaderReserve)
                return Fail("the cabinet header is damaged");
            folderReserve = static_cast<std::uint8_t>(bytes[2]);
            header.blockReserve = static_cast<std::uint8_t>(bytes[3]);
            at += 4 + headerReserve;
        }
        // The previous cabinet's names come before the next's, so these two reads must stay in
        // this order.
        if ((header.flags & kCabinetHasPrevious) && !Neighbour(at, header.previous))
            return false;
        if ((header.flags & kCabinetHasNext) && !Neighbour(at, header.next))
            return false;
        for (std::uint16_t i = 0; i < folders; ++i) {
            // A folder record is 8 bytes plus folderReserve: first block offset at 0, block count
            // at 4, compression at 6.
            if (!file.Read(at, 8, bytes))
                return Fail("the folder list lies beyond the end of the cabinet");
            at += 8 + folderReserve;
            CabinetFolder folder;
            folder.compression = Le16(bytes, 6);
            if (!Blocks(folder, Le32(bytes, 0), Le16(bytes, 4)))
                return false;
            header.folders.push_back(std::move(folder));
        }
        // The file list is read from the offset in the fixed header, not from where the folder
        // list ended.
        return Files(filesAt, files);
    }
};

} // namespace

bool StartsCabinetOfSet(int fd) {
    std::string bytes(kCabinetFixedHeader, '\0');
    // One read of the fixed header: true only when it is complete, starts with "MSCF" and sets the
    // previous or next flag; nothing else is checked.
    return pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
           bytes.compare(0, 4, "MSCF") == 0 &&
           (Le16(bytes, 30) & (kCabinetHasPrevious | kCabinetHasNext)) != 0;
}

std::optional<CabinetHeader> ReadCabinetHeader(int fd, std::string& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // fileSize bounds every later read, so only a regular file is parsed.
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    CabinetHeader header;
    header.fileSize = static_cast<std::uint64_t>(info.st_size);
    FileBytes file(fd, header.fileSize);
    if (!Parser{file, header, error}.Parse())
        return std::nullopt;
    return header;
}

// Little-endian words XORed together; the one to three bytes left over count as one more word,
// taken in the opposite order.
std::uint32_t CabinetChecksum(const unsigned char* bytes, std::size_t size, std::uint32_t seed) {
    std::uint32_t sum = seed;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4)
        sum ^= static_cast<std::uint32_t>(bytes[i]) |
               static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[i + 3]) << 24;
    // E.g. bytes 1 2 3 4 5 6 with seed 0: the word is 0x04030201, the tail 0x0506, and the result
    // 0x04030707.
    std::uint32_t tail = 0;
    for (; i < size; ++i)
        tail = tail << 8 | bytes[i];
    return sum ^ tail;
}

} // namespace unpack
