#include "rar4_format.h"

#include "byte_reader.h"
#include "crc32.h"
#include "dos_time.h"
#include "entry_name.h"
#include "header_source.h"
#include "unrar.h"

#include <algorithm>
#include <vector>

namespace unrar {
namespace {

constexpr unsigned kMainHead = 0x73;
constexpr unsigned kFileHead = 0x74;
constexpr unsigned kOldSubBlock = 0x77;
constexpr unsigned kServiceHead = 0x7A;
constexpr unsigned kEndHead = 0x7B;

constexpr unsigned kLongBlock = 0x8000;

constexpr unsigned kMainVolume = 0x0001;
constexpr unsigned kMainComment = 0x0002;
constexpr unsigned kMainSolid = 0x0008;
constexpr unsigned kMainNewNumbering = 0x0010;
constexpr unsigned kMainPassword = 0x0080;

constexpr unsigned kFileSplitBefore = 0x0001;
constexpr unsigned kFileSplitAfter = 0x0002;
constexpr unsigned kFilePassword = 0x0004;
constexpr unsigned kFileComment = 0x0008;
constexpr unsigned kFileSolid = 0x0010;
constexpr unsigned kFileWindowMask = 0x00E0;
constexpr unsigned kFileLarge = 0x0100;
constexpr unsigned kFileUnicode = 0x0200;
constexpr unsigned kFileSalt = 0x0400;
constexpr unsigned kFileVersion = 0x0800;
// RAR 3.x and later encrypt with AES; earlier versions with ciphers of their own.
constexpr std::uint32_t kFirstAesVersion = 29;
constexpr std::uint32_t kFirstRar20Version = 20;
constexpr std::uint32_t kRar15Version = 15;

constexpr unsigned kEndNextVolume = 0x0001;

constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;

struct RawBlock {
    unsigned type = 0;
    unsigned flags = 0;
    std::vector<unsigned char> bytes;
};

// Which cipher encrypted an entry follows from the version needed to extract it. Version 1.3's
// own cipher is not read (none of its archives' compression is either).
EntryEncryption::Kind CipherOf(std::uint32_t unpVer) {
    if (unpVer >= kFirstAesVersion)
        return EntryEncryption::Kind::Aes128;
    if (unpVer >= kFirstRar20Version)
        return EntryEncryption::Kind::Rar20;
    if (unpVer == kRar15Version)
        return EntryEncryption::Kind::Rar15;
    return EntryEncryption::Kind::None;
}

// RAR 1.5 and 2.0 keep comments inside the main and file headers, outside the header's CRC.
std::size_t CheckedBeforeComment(const RawBlock& raw) {
    constexpr std::size_t kMainFixed = 13;
    constexpr std::size_t kFileFixed = 32;
    constexpr std::size_t kLargeFields = 8;
    if (raw.type == kMainHead && (raw.flags & kMainComment))
        return std::min(raw.bytes.size(), kMainFixed);
    if (raw.type != kFileHead || !(raw.flags & kFileComment) || raw.bytes.size() < kFileFixed)
        return raw.bytes.size();
    const std::size_t nameSize = raw.bytes[26] | (raw.bytes[27] << 8);
    const std::size_t end = kFileFixed + ((raw.flags & kFileLarge) ? kLargeFields : 0) + nameSize;
    return std::min(raw.bytes.size(), end);
}

// RAR 2.0's Unix owner sub-block keeps the owner and group names behind its header, in its data
// area, and its CRC covers them too.
bool OwnerBlockCrcMatches(HeaderSource& source, const RawBlock& raw, unsigned stored) {
    constexpr std::size_t kOwnerFixed = 18;
    constexpr unsigned kUnixOwner = 0x0101;
    if (raw.type != kOldSubBlock || raw.bytes.size() < kOwnerFixed)
        return false;
    ByteReader in(raw.bytes.data() + 11, kOwnerFixed - 11);
    const unsigned subType = in.U16();
    in.Skip(1);
    const std::size_t names = std::size_t{in.U16()} + in.U16();
    if (subType != kUnixOwner)
        return false;
    std::vector<unsigned char> whole(raw.bytes.size() + names);
    if (source.ReadAt(0, whole.data(), whole.size()) != static_cast<long long>(whole.size()))
        return false;
    return (Crc32(0, whole.data() + 2, whole.size() - 2) & 0xFFFF) == stored;
}

int ReadRaw(HeaderSource& source, RawBlock& raw) {
    if (source.AtEndOfFile())
        return ERAR_END_ARCHIVE;
    unsigned char base[7];
    const long long got = source.ReadAt(0, base, sizeof base);
    if (got < 0)
        return ERAR_EREAD;
    if (got < 7)
        return ERAR_BAD_DATA;
    const unsigned size = base[5] | (base[6] << 8);
    if (size < 7)
        return ERAR_BAD_DATA;
    raw.bytes.resize(size);
    const long long full = source.ReadAt(0, raw.bytes.data(), size);
    if (full < 0)
        return ERAR_EREAD;
    if (full != size)
        return ERAR_BAD_DATA;
    raw.type = base[2];
    raw.flags = base[3] | (base[4] << 8);
    const unsigned stored = base[0] | (base[1] << 8);
    if ((Crc32(0, raw.bytes.data() + 2, size - 2) & 0xFFFF) != stored &&
        (Crc32(0, raw.bytes.data() + 2, CheckedBeforeComment(raw) - 2) & 0xFFFF) != stored &&
        !OwnerBlockCrcMatches(source, raw, stored))
        return ERAR_BAD_DATA;
    return ERAR_SUCCESS;
}

bool ParseFile(const RawBlock& raw, EntryHeader& entry, std::uint64_t& packSize) {
    ByteReader in(raw.bytes.data(), raw.bytes.size());
    in.Skip(7);
    std::uint64_t pack = in.U32();
    std::uint64_t unp = in.U32();
    entry.hostOs = in.U8();
    entry.crc = in.U32();
    entry.hasCrc = true;
    entry.dosTime = in.U32();
    entry.unpVer = in.U8();
    entry.method = in.U8();
    const unsigned nameSize = in.U16();
    entry.attributes = in.U32();
    if (raw.flags & kFileLarge) {
        pack |= static_cast<std::uint64_t>(in.U32()) << 32;
        unp |= static_cast<std::uint64_t>(in.U32()) << 32;
    }
    const std::string field = in.Bytes(nameSize);
    if (raw.flags & kFileSalt) {
        const std::string salt = in.Bytes(8);
        std::copy(salt.begin(), salt.end(), entry.encryption.salt.begin());
        entry.encryption.hasSalt = true;
    }
    if (!in.ok())
        return false;
    entry.packSize = pack;
    entry.unpSize = unp;
    packSize = pack;
    const std::string narrow = field.substr(0, field.find('\0'));
    entry.rawName = WithSlashes(narrow);
    entry.name =
        WithSlashes((raw.flags & kFileUnicode) ? DecodeRar4UnicodeName(field)
                                               : DecodeRar4NarrowName(narrow, entry.hostOs));
    entry.splitBefore = raw.flags & kFileSplitBefore;
    entry.splitAfter = raw.flags & kFileSplitAfter;
    entry.encrypted = raw.flags & kFilePassword;
    entry.solid = raw.flags & kFileSolid;
    entry.folder = (raw.flags & kFileWindowMask) == kFileWindowMask;
    if (!entry.folder)
        entry.dictionarySize = std::uint64_t{0x10000} << ((raw.flags & kFileWindowMask) >> 5);
    if (entry.encrypted)
        entry.encryption.kind = CipherOf(entry.unpVer);
    entry.olderVersion = raw.flags & kFileVersion;
    entry.link = entry.hostOs == RAR_HOST_UNIX && (entry.attributes & kUnixTypeMask) == kUnixLink;
    if (entry.link)
        entry.redirection = Redirection::UnixLink;
    entry.mtime = DosTimeToUnix(entry.dosTime);
    return true;
}

// After the main header's own fields: a comment block of CRC, type, flags, size, unpacked
// size, version, method and the comment's CRC, then the packed comment.
std::optional<EmbeddedComment> ParseEmbeddedComment(const RawBlock& raw) {
    ByteReader in(raw.bytes.data(), raw.bytes.size());
    in.Skip(13 + 5);
    const unsigned size = in.U16();
    EmbeddedComment comment;
    comment.unpSize = in.U16();
    comment.unpVer = in.U8();
    comment.method = in.U8();
    comment.crc = in.U16();
    constexpr unsigned kCommentFixed = 13;
    if (!in.ok() || size < kCommentFixed)
        return std::nullopt;
    comment.packed = in.Bytes(size - kCommentFixed);
    if (!in.ok())
        return std::nullopt;
    return comment;
}

} // namespace

int ReadRar4Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info) {
    RawBlock raw;
    HeaderSource source(file, offset, nullptr);
    const int result = ReadRaw(source, raw);
    if (result == ERAR_EREAD)
        return result;
    if (result != ERAR_SUCCESS || raw.type != kMainHead || raw.bytes.size() < 13)
        return ERAR_BAD_DATA;
    info.generation = 4;
    info.volume = raw.flags & kMainVolume;
    info.newNumbering = raw.flags & kMainNewNumbering;
    info.solid = raw.flags & kMainSolid;
    info.encryptedHeaders = raw.flags & kMainPassword;
    info.firstBlock = offset + raw.bytes.size();
    if (raw.flags & kMainComment)
        info.comment = ParseEmbeddedComment(raw);
    return ERAR_SUCCESS;
}

int ReadRar4Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block,
                  HeaderKeys* keys) {
    RawBlock raw;
    HeaderSource source(file, offset, keys);
    if (const int result = ReadRaw(source, raw))
        return result;
    block = HeaderBlock{};
    std::uint64_t dataSize = 0;
    if (raw.type == kFileHead || raw.type == kServiceHead) {
        if (!ParseFile(raw, block.entry, dataSize))
            return ERAR_BAD_DATA;
        block.kind = raw.type == kFileHead ? BlockKind::File : BlockKind::Service;
    } else if (raw.flags & kLongBlock) {
        ByteReader in(raw.bytes.data(), raw.bytes.size());
        in.Skip(7);
        dataSize = in.U32();
        if (!in.ok())
            return ERAR_BAD_DATA;
    }
    if (raw.type == kEndHead) {
        block.kind = BlockKind::End;
        block.nextVolume = raw.flags & kEndNextVolume;
    }
    block.dataStart = source.EndInFile(raw.bytes.size());
    block.next = SaturatingAdd(block.dataStart, dataSize);
    return ERAR_SUCCESS;
}

} // namespace unrar
