/*
 * Reads an ACE archive block by block across a whole volume set. OpenVolume finds the main header,
 * either at offset 0 or behind a leading module by scanning for the signature. Next walks blocks
 * from offset_, skips anything that is not a file block, and moves on to the next volume at a
 * volume's end. ReadData and FinishEntry then use up the current entry, calling NextContinuation
 * to follow a split file into later volumes. All of them share file_, block_, offset_, main_ and
 * the part_/partOffset_/partLeft_ state, so data may only be read after Next has handed out an
 * entry.
 */
#include "archive_reader.h"

#include "crc32.h"
#include "volume_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace unacev2 {
namespace {

constexpr char kSignature[] = "**ACE**";
// A match of the signature at buffer index i therefore means a candidate block at i - 7, which is
// why the scan below starts at index 7.
constexpr std::size_t kSignatureOffset = 7; // from the block's start

// Only regular files count, so a directory bearing the next volume's name is passed over.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// A block is a 4-byte head (little-endian 16-bit CRC, then a 16-bit body size) followed by the
// body, which block.body always has room for. For example, head bytes 34 12 1A 00 give CRC 0x1234
// and a 26-byte body at offset+4, and dataOffset becomes offset+30. End is returned only when
// nothing at all can be read at offset; a partial head is Broken.
ReadStatus ArchiveReader::ReadBlock(std::uint64_t offset, Block& block) const {
    std::uint8_t head[4];
    const std::ptrdiff_t got = file_.ReadAt(offset, head, 4);
    if (got < 0)
        return ReadStatus::ReadError;
    if (got == 0)
        return ReadStatus::End;
    if (got < 4)
        return ReadStatus::Broken;
    const std::uint16_t crc = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
    const std::size_t size = static_cast<std::size_t>(head[2] | (head[3] << 8));
    if (size < 3)
        return ReadStatus::Broken;
    const std::ptrdiff_t body = file_.ReadAt(offset + 4, block.body, size);
    if (body < 0)
        return ReadStatus::ReadError;
    // The CRC covers the body only, not the 4-byte head.
    if (static_cast<std::size_t>(body) < size || AceHeaderCrc(block.body, size) != crc)
        return ReadStatus::Broken;
    const auto frame = ParseBlockHeader(block.body, size);
    if (!frame)
        return ReadStatus::Broken;
    block.frame = *frame;
    block.bodySize = size;
    block.dataOffset = offset + 4 + size;
    // The min keeps the subtraction from wrapping: when dataOffset lies past the end of the file,
    // the room left is 0, and any nonzero dataSize is Broken.
    if (block.frame.dataSize > file_.Size() - std::min(file_.Size(), block.dataOffset))
        return ReadStatus::Broken;
    return ReadStatus::Ok;
}

// file_ and volumePath_ are replaced even when no main header is found. main_ and offset_ change
// only on success, where offset_ then points just past the main block.
ReadStatus ArchiveReader::OpenVolume(const std::string& path, std::uint64_t searchWindow) {
    if (const int error = file_.Open(path))
        return error == ENOENT || error == ENOTDIR ? ReadStatus::NotFound : ReadStatus::CannotOpen;
    volumePath_ = path;

    // Each candidate is read into block_ itself, so a failed try leaves block_ overwritten.
    auto tryAt = [&](std::uint64_t offset) {
        if (ReadBlock(offset, block_) != ReadStatus::Ok || block_.frame.type != kBlockMain)
            return false;
        const auto main = ParseMainHeader(block_.body, block_.bodySize);
        if (!main)
            return false;
        main_ = *main;
        offset_ = block_.dataOffset;
        return true;
    };
    if (tryAt(0))
        return ReadStatus::Ok;

    // A self-extracting module in front: look for the signature and check each candidate.
    const std::uint64_t window = std::min<std::uint64_t>(searchWindow, file_.Size());
    // The window is capped at the file's size. With searchWindow 0 the buffer is empty and only
    // offset 0 is tried.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(window));
    const std::ptrdiff_t got = file_.ReadAt(0, buf.data(), buf.size());
    if (got < 0)
        return ReadStatus::ReadError;
    const std::size_t n = static_cast<std::size_t>(got);
    // The single-byte test is a cheap filter before memcmp. For example, a signature found at byte
    // 1000 makes the reader try a block at 993.
    for (std::size_t i = kSignatureOffset; i + 7 <= n; ++i) {
        if (buf[i] == '*' && std::memcmp(buf.data() + i, kSignature, 7) == 0 &&
            tryAt(i - kSignatureOffset))
            return ReadStatus::Ok;
    }
    return ReadStatus::NotAce;
}

// inEntry_ is cleared so that the first Next on the new archive does not try to finish an entry of
// the previous one.
ReadStatus ArchiveReader::Open(const std::string& path, std::uint64_t searchWindow) {
    inEntry_ = false;
    return OpenVolume(path, searchWindow);
}

// `required` separates a file that must continue, where a missing next volume is an error, from
// the plain end of a volume, where stopping yields End. Of the candidate names, the first that
// exists is taken. When none exists, the caller is told only the first name.
ReadStatus ArchiveReader::AdvanceVolume(bool required) {
    if (!(main_.flags & kMainMultiVolume)) {
        if (required)
            return ReadStatus::Broken;
        return ReadStatus::End;
    }
    const auto names = NextVolumeNames(volumePath_, main_.volumeNumber);
    const auto found = std::find_if(names.begin(), names.end(), FileExists);
    if (found == names.end()) {
        if (!required)
            return ReadStatus::End;
        events_.VolumeMissing(names.front());
        return ReadStatus::VolumeMissing;
    }
    if (!events_.EnterVolume(*found))
        return ReadStatus::Cancelled;
    const std::uint8_t previous = main_.volumeNumber;
    // A search window of 0 means that later volumes must begin with their main header.
    const ReadStatus st = OpenVolume(*found, 0);
    // previous is saved because OpenVolume overwrites main_. For example, after volume 3 the new
    // main header must say 4; any other number is Broken.
    if (st == ReadStatus::NotAce || (st == ReadStatus::Ok && main_.volumeNumber != previous + 1))
        return ReadStatus::Broken;
    // NotFound here means the file vanished between the existence check and the open.
    return st == ReadStatus::NotFound ? ReadStatus::VolumeMissing : st;
}

// The previous entry is finished first, which may walk its remaining parts through later volumes.
// At the end of a volume the next one is optional, so a lone volume ends with End.
ReadStatus ArchiveReader::Next(FileHeader& entry) {
    if (inEntry_) {
        const ReadStatus st = FinishEntry();
        if (st != ReadStatus::Ok)
            return st;
    }
    for (;;) {
        ReadStatus st = ReadBlock(offset_, block_);
        if (st == ReadStatus::End) {
            st = AdvanceVolume(false);
            if (st == ReadStatus::Ok)
                continue;
            return st;
        }
        if (st != ReadStatus::Ok)
            return st;
        // offset_ moves past the block's data before anything else, so a skipped block and a
        // returned entry alike resume at the following block.
        offset_ = block_.dataOffset + block_.frame.dataSize;
        const std::uint8_t type = block_.frame.type;
        if (type != kBlockFile32 && type != kBlockFile64)
            continue; // recovery records and blocks of unknown kinds
        const auto file = ParseFileHeader(block_.body, block_.bodySize);
        if (!file)
            return ReadStatus::Broken;
        // A tail met here is of a file that began in a volume before the first one opened (the
        // tails of files begun here were read through with them): handed out as it is.
        entry = *file;
        // part_ is the part being read, and partOffset_/partLeft_ mark its unread data within the
        // current volume.
        part_ = *file;
        partOffset_ = block_.dataOffset;
        partLeft_ = file->packedSize;
        inEntry_ = true;
        dataStatus_ = ReadStatus::Ok;
        return ReadStatus::Ok;
    }
}

// Crosses into the next volume, which must exist. There, the first file block must be flagged as
// continued and carry the same raw name; non-file blocks before it are skipped, and reaching that
// volume's end first is Broken.
ReadStatus ArchiveReader::NextContinuation() {
    const std::string name = part_.rawName;
    ReadStatus st = AdvanceVolume(true);
    if (st != ReadStatus::Ok)
        return st;
    for (;;) {
        st = ReadBlock(offset_, block_);
        if (st == ReadStatus::End)
            return ReadStatus::Broken;
        if (st != ReadStatus::Ok)
            return st;
        offset_ = block_.dataOffset + block_.frame.dataSize;
        const std::uint8_t type = block_.frame.type;
        if (type != kBlockFile32 && type != kBlockFile64)
            continue;
        const auto file = ParseFileHeader(block_.body, block_.bodySize);
        if (!file || !(file->flags & kFileContinuedFromPrevious) || file->rawName != name)
            return ReadStatus::Broken;
        part_ = *file;
        partOffset_ = block_.dataOffset;
        partLeft_ = file->packedSize;
        return ReadStatus::Ok;
    }
}

// Returns 0 at the end of the entry or when no entry is open. Once a failure is stored in
// dataStatus_, this call and every later one return -1. A read never spans two parts, so it may
// return fewer bytes than asked. The loop also steps over empty parts that continue.
std::ptrdiff_t ArchiveReader::ReadData(std::uint8_t* dst, std::size_t size) {
    if (!inEntry_ || dataStatus_ != ReadStatus::Ok)
        return dataStatus_ == ReadStatus::Ok ? 0 : -1;
    while (partLeft_ == 0) {
        if (!(part_.flags & kFileContinuesInNext))
            return 0;
        dataStatus_ = NextContinuation();
        if (dataStatus_ != ReadStatus::Ok)
            return -1;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, partLeft_));
    const std::ptrdiff_t got = file_.ReadAt(partOffset_, dst, want);
    // A short read from the file inside a part's declared span counts as Broken.
    if (got < 0 || static_cast<std::size_t>(got) < want) {
        dataStatus_ = got < 0 ? ReadStatus::ReadError : ReadStatus::Broken;
        return -1;
    }
    partOffset_ += want;
    partLeft_ -= want;
    return got;
}

// inEntry_ is cleared before anything can fail, so an error is reported once and not retried by
// the next Next. An earlier data failure is handed back as is. Otherwise only the headers of the
// remaining parts are read, which leaves part_ as the final part.
ReadStatus ArchiveReader::FinishEntry() {
    if (!inEntry_)
        return ReadStatus::Ok;
    inEntry_ = false;
    if (dataStatus_ != ReadStatus::Ok)
        return dataStatus_;
    while (part_.flags & kFileContinuesInNext) {
        const ReadStatus st = NextContinuation();
        if (st != ReadStatus::Ok)
            return st;
    }
    partLeft_ = 0;
    return ReadStatus::Ok;
}

} // namespace unacev2
