#include "rar14_format.h"

#include "byte_reader.h"
#include "dos_time.h"
#include "entry_name.h"
#include "unrar.h"

#include <cstring>
#include <vector>

namespace unrar {
namespace {

constexpr std::size_t kMainSize = 7;
constexpr std::size_t kFileFixed = 21;

constexpr unsigned kMainVolume = 0x01;
constexpr unsigned kMainSolid = 0x08;

constexpr unsigned kFileSplitBefore = 0x01;
constexpr unsigned kFileSplitAfter = 0x02;
constexpr unsigned kFilePassword = 0x04;

constexpr std::uint32_t kDosFolder = 0x10;
// Version byte 2 marks RAR 1.3's format; anything else the 1.0 one. Both unpack as RAR 1.5.
constexpr unsigned kRar13Mark = 2;
constexpr std::uint32_t kRar13Version = 13;
constexpr std::uint32_t kRar10Version = 10;
constexpr std::uint64_t kWindow = 0x10000;

} // namespace

int ReadRar14Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info) {
    unsigned char main[kMainSize];
    const long long got = file.ReadAt(offset, main, sizeof main);
    if (got < 0)
        return ERAR_EREAD;
    if (got != static_cast<long long>(sizeof main) || std::memcmp(main, "RE~^", 4) != 0)
        return ERAR_BAD_DATA;
    // The size counts the mark and covers the archive comment, which is not read.
    const unsigned size = main[4] | (main[5] << 8);
    if (size < kMainSize || offset + size > file.Size())
        return ERAR_BAD_DATA;
    info.generation = 1;
    info.volume = main[6] & kMainVolume;
    info.solid = main[6] & kMainSolid;
    info.firstBlock = offset + size;
    return ERAR_SUCCESS;
}

int ReadRar14Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block) {
    if (offset == file.Size())
        return ERAR_END_ARCHIVE;
    unsigned char fixed[kFileFixed];
    const long long got = file.ReadAt(offset, fixed, sizeof fixed);
    if (got < 0)
        return ERAR_EREAD;
    if (got != static_cast<long long>(sizeof fixed))
        return ERAR_BAD_DATA;
    ByteReader in(fixed, sizeof fixed);
    block = HeaderBlock{};
    EntryHeader& entry = block.entry;
    entry.packSize = in.U32();
    entry.unpSize = in.U32();
    entry.crc = in.U16();
    entry.hasCrc = true;
    entry.rar14Checksum = true;
    const unsigned headerSize = in.U16();
    entry.dosTime = in.U32();
    entry.attributes = in.U8();
    const unsigned flags = in.U8();
    entry.unpVer = in.U8() == kRar13Mark ? kRar13Version : kRar10Version;
    const unsigned nameSize = in.U8();
    entry.method = 0x30 + in.U8();
    // The header's size also covers a file comment behind the name, which is not read.
    if (headerSize < kFileFixed + nameSize)
        return ERAR_BAD_DATA;
    std::vector<char> name(nameSize);
    if (file.ReadAt(offset + kFileFixed, name.data(), name.size()) !=
        static_cast<long long>(name.size()))
        return ERAR_BAD_DATA;
    const std::string narrow(name.data(), name.size());
    entry.hostOs = RAR_HOST_MSDOS;
    entry.rawName = WithSlashes(narrow.substr(0, narrow.find('\0')));
    entry.name = WithSlashes(DecodeRar4NarrowName(entry.rawName, entry.hostOs));
    entry.splitBefore = flags & kFileSplitBefore;
    entry.splitAfter = flags & kFileSplitAfter;
    entry.encrypted = flags & kFilePassword;
    if (entry.encrypted)
        entry.encryption.kind = EntryEncryption::Kind::Rar13;
    entry.folder = entry.attributes & kDosFolder;
    if (!entry.folder)
        entry.dictionarySize = kWindow;
    entry.mtime = DosTimeToUnix(entry.dosTime);
    block.kind = BlockKind::File;
    block.dataStart = offset + headerSize;
    block.next = SaturatingAdd(block.dataStart, entry.packSize);
    return ERAR_SUCCESS;
}

} // namespace unrar
