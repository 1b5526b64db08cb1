#include "rar5_format.h"

#include "byte_reader.h"
#include "crc32.h"
#include "dos_time.h"
#include "header_source.h"
#include "unrar.h"

#include <algorithm>
#include <vector>

namespace unrar {
namespace {

// Larger headers are refused, as the format's own tools do.
constexpr std::uint64_t kMaxHeaderSize = 2u << 20;

constexpr std::uint64_t kMainHead = 1;
constexpr std::uint64_t kFileHead = 2;
constexpr std::uint64_t kServiceHead = 3;
constexpr std::uint64_t kCryptHead = 4;
constexpr std::uint64_t kEndHead = 5;

constexpr std::uint64_t kHasExtra = 0x0001;
constexpr std::uint64_t kHasData = 0x0002;
constexpr std::uint64_t kSplitBefore = 0x0008;
constexpr std::uint64_t kSplitAfter = 0x0010;

constexpr std::uint64_t kMainVolume = 0x0001;
constexpr std::uint64_t kMainVolumeNumber = 0x0002;
constexpr std::uint64_t kMainSolid = 0x0004;

constexpr std::uint64_t kFileFolder = 0x0001;
constexpr std::uint64_t kFileUnixTime = 0x0002;
constexpr std::uint64_t kFileCrc = 0x0004;
constexpr std::uint64_t kFileSizeUnknown = 0x0008;

constexpr std::uint64_t kExtraCrypt = 1;
constexpr std::uint64_t kExtraHash = 2;
constexpr std::uint64_t kExtraTime = 3;
constexpr std::uint64_t kExtraVersion = 4;
constexpr std::uint64_t kExtraRedirection = 5;

constexpr std::uint64_t kCryptAes256 = 0;
constexpr std::uint64_t kCryptCheck = 0x0001;
constexpr std::uint64_t kCryptTweaked = 0x0002;
constexpr std::uint64_t kHashBlake2sp = 0;

constexpr std::uint64_t kRedirectUnixLink = 1;
constexpr std::uint64_t kRedirectJunction = 3;
constexpr std::uint64_t kRedirectFileCopy = 5;

constexpr std::uint64_t kTimeUnix = 0x0001;
constexpr std::uint64_t kTimeModification = 0x0002;

constexpr std::uint64_t kHostWindows = 0;
constexpr std::uint64_t kSolidBit = 0x0040;

struct RawBlock {
    std::vector<unsigned char> bytes; // from the type field to the end of the header
    std::uint64_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t extraSize = 0;
    std::uint64_t dataSize = 0;
    std::size_t bodyStart = 0; // first field after the common ones
    std::uint64_t headerEnd = 0;
};

int ReadRaw(HeaderSource& source, RawBlock& raw) {
    if (source.AtEndOfFile())
        return ERAR_END_ARCHIVE;
    unsigned char lead[4 + 10];
    const long long got = source.ReadAt(0, lead, sizeof lead);
    if (got < 0)
        return ERAR_EREAD;
    ByteReader sizeReader(lead + 4, got > 4 ? static_cast<std::size_t>(got) - 4 : 0);
    const std::uint64_t size = sizeReader.VarInt();
    if (!sizeReader.ok() || size == 0 || size > kMaxHeaderSize)
        return ERAR_BAD_DATA;
    const std::size_t sizeLength = sizeReader.position();
    std::vector<unsigned char> header(sizeLength + size);
    const long long full = source.ReadAt(4, header.data(), header.size());
    if (full < 0)
        return ERAR_EREAD;
    if (static_cast<std::size_t>(full) != header.size())
        return ERAR_BAD_DATA;
    const std::uint32_t stored =
        lead[0] | (lead[1] << 8) | (lead[2] << 16) | (static_cast<std::uint32_t>(lead[3]) << 24);
    if (Crc32(0, header.data(), header.size()) != stored)
        return ERAR_BAD_DATA;
    raw.bytes.assign(header.begin() + static_cast<std::ptrdiff_t>(sizeLength), header.end());
    ByteReader in(raw.bytes.data(), raw.bytes.size());
    raw.type = in.VarInt();
    raw.flags = in.VarInt();
    raw.extraSize = (raw.flags & kHasExtra) ? in.VarInt() : 0;
    raw.dataSize = (raw.flags & kHasData) ? in.VarInt() : 0;
    if (!in.ok() || raw.extraSize > in.remaining())
        return ERAR_BAD_DATA;
    raw.bodyStart = in.position();
    raw.headerEnd = source.EndInFile(4 + header.size());
    return ERAR_SUCCESS;
}

// False when the record is cut short.
bool ParseCrypt(ByteReader& record, EntryEncryption& encryption) {
    const std::uint64_t version = record.VarInt();
    const std::uint64_t flags = record.VarInt();
    encryption.kdfLog2 = record.U8();
    const std::string salt = record.Bytes(encryption.salt.size());
    const std::string iv = record.Bytes(encryption.iv.size());
    const std::string check = (flags & kCryptCheck) ? record.Bytes(encryption.check.size()) : "";
    // A cipher this library lacks stays Kind::None: an entry no key can open.
    if (!record.ok() || version != kCryptAes256)
        return record.ok();
    encryption.kind = EntryEncryption::Kind::Aes256;
    std::copy(salt.begin(), salt.end(), encryption.salt.begin());
    encryption.hasSalt = true;
    std::copy(iv.begin(), iv.end(), encryption.iv.begin());
    encryption.hasCheck = flags & kCryptCheck;
    std::copy(check.begin(), check.end(), encryption.check.begin());
    encryption.tweakedChecksums = flags & kCryptTweaked;
    return true;
}

// False when the records do not fit the area, or the encryption or checksum record cannot be
// read: the entry's data would then be taken for plain, unchecked bytes.
bool ParseExtra(ByteReader extra, EntryHeader& entry) {
    while (extra.remaining() > 0) {
        const std::uint64_t size = extra.VarInt();
        if (!extra.ok() || size == 0 || size > extra.remaining())
            return false;
        const std::string bytes = extra.Bytes(static_cast<std::size_t>(size));
        ByteReader record(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        const std::uint64_t type = record.VarInt();
        if (type == kExtraCrypt) {
            entry.encrypted = true;
            if (!ParseCrypt(record, entry.encryption))
                return false;
        } else if (type == kExtraHash) {
            if (record.VarInt() != kHashBlake2sp)
                return false;
            const std::string digest = record.Bytes(entry.blake2.size());
            if (!record.ok())
                return false;
            entry.hasBlake2 = true;
            std::copy(digest.begin(), digest.end(), entry.blake2.begin());
        } else if (type == kExtraVersion) {
            record.VarInt();
            entry.olderVersion = record.VarInt() != 0 && record.ok();
        } else if (type == kExtraTime) {
            const std::uint64_t flags = record.VarInt();
            if (flags & kTimeModification) {
                const std::time_t mtime = (flags & kTimeUnix)
                                              ? static_cast<std::time_t>(record.U32())
                                              : FileTimeToUnix(record.U64());
                if (record.ok())
                    entry.mtime = mtime;
            }
        } else if (type == kExtraRedirection) {
            const std::uint64_t kind = record.VarInt();
            record.VarInt();
            const std::uint64_t length = record.VarInt();
            if (length <= record.remaining())
                entry.linkTarget = record.Bytes(static_cast<std::size_t>(length));
            entry.link = kind >= kRedirectUnixLink && kind <= kRedirectJunction;
            entry.otherLink = !entry.link;
            if (kind >= kRedirectUnixLink && kind <= kRedirectFileCopy)
                entry.redirection = static_cast<Redirection>(kind);
        }
    }
    return true;
}

// 128 KiB shifted by bits 10 and up; version 1 (RAR 7) adds thirty-seconds of it in bits 15-19.
std::uint64_t DictionarySize(std::uint64_t compression, std::uint32_t unpVer) {
    const std::uint64_t base = (std::uint64_t{128} << 10)
                               << ((compression >> 10) & (unpVer == 50 ? 0x0F : 0x1F));
    return unpVer == 50 ? base : base + base / 32 * ((compression >> 15) & 0x1F);
}

bool ParseFile(const RawBlock& raw, EntryHeader& entry) {
    ByteReader in(raw.bytes.data(), raw.bytes.size() - static_cast<std::size_t>(raw.extraSize));
    in.Skip(raw.bodyStart);
    const std::uint64_t fileFlags = in.VarInt();
    entry.unpSize = in.VarInt();
    entry.sizeUnknown = fileFlags & kFileSizeUnknown;
    entry.attributes = static_cast<std::uint32_t>(in.VarInt());
    if (fileFlags & kFileUnixTime)
        entry.mtime = static_cast<std::time_t>(in.U32());
    if (fileFlags & kFileCrc) {
        entry.crc = in.U32();
        entry.hasCrc = true;
    }
    const std::uint64_t compression = in.VarInt();
    const std::uint64_t host = in.VarInt();
    const std::uint64_t nameLength = in.VarInt();
    if (!in.ok() || nameLength > in.remaining())
        return false;
    entry.name = in.Bytes(static_cast<std::size_t>(nameLength));
    // The extra area follows the name: bytes between them mean its size was given too small.
    if (in.remaining() != 0)
        return false;
    entry.name = entry.name.substr(0, entry.name.find('\0'));
    entry.rawName = entry.name;
    entry.packSize = raw.dataSize;
    entry.hostOs = host == kHostWindows ? RAR_HOST_WIN32 : RAR_HOST_UNIX;
    entry.folder = fileFlags & kFileFolder;
    entry.solid = compression & kSolidBit;
    entry.method = 0x30 + static_cast<std::uint32_t>((compression >> 7) & 7);
    entry.unpVer = (compression & 0x3F) == 0 ? 50 : 70;
    entry.dictionarySize = DictionarySize(compression, entry.unpVer);
    entry.splitBefore = raw.flags & kSplitBefore;
    entry.splitAfter = raw.flags & kSplitAfter;
    if (!ParseExtra(ByteReader(raw.bytes.data() + raw.bytes.size() - raw.extraSize,
                               static_cast<std::size_t>(raw.extraSize)),
                    entry))
        return false;
    if (entry.mtime != -1)
        entry.dosTime = UnixToDosTime(entry.mtime);
    return true;
}

// The archive encryption header: version, flags, KDF rounds, salt and the password check.
bool ParseHeaderEncryption(const RawBlock& raw, HeaderEncryption& encryption) {
    ByteReader in(raw.bytes.data(), raw.bytes.size());
    in.Skip(raw.bodyStart);
    const std::uint64_t version = in.VarInt();
    const std::uint64_t flags = in.VarInt();
    encryption.kdfLog2 = in.U8();
    const std::string salt = in.Bytes(encryption.salt.size());
    encryption.hasCheck = flags & kCryptCheck;
    const std::string check = encryption.hasCheck ? in.Bytes(encryption.check.size()) : "";
    if (!in.ok() || version != kCryptAes256)
        return false;
    std::copy(salt.begin(), salt.end(), encryption.salt.begin());
    std::copy(check.begin(), check.end(), encryption.check.begin());
    return true;
}

} // namespace

int ReadRar5Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info,
                 HeaderKeys* keys) {
    RawBlock raw;
    HeaderSource source(file, offset, keys);
    const int result = ReadRaw(source, raw);
    if (result == ERAR_EREAD)
        return result;
    if (result != ERAR_SUCCESS)
        return ERAR_BAD_DATA;
    info.generation = 5;
    info.newNumbering = true;
    if (raw.type == kCryptHead && keys == nullptr) {
        info.encryptedHeaders = true;
        info.firstBlock = raw.headerEnd; // the main header, encrypted
        return ParseHeaderEncryption(raw, info.headerEncryption) ? ERAR_SUCCESS : ERAR_BAD_DATA;
    }
    if (raw.type != kMainHead)
        return ERAR_BAD_DATA;
    ByteReader in(raw.bytes.data(), raw.bytes.size());
    in.Skip(raw.bodyStart);
    const std::uint64_t flags = in.VarInt();
    if (flags & kMainVolumeNumber)
        in.VarInt();
    if (!in.ok())
        return ERAR_BAD_DATA;
    info.volume = flags & kMainVolume;
    info.solid = flags & kMainSolid;
    info.firstBlock = SaturatingAdd(raw.headerEnd, raw.dataSize);
    return ERAR_SUCCESS;
}

int ReadRar5Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block,
                  HeaderKeys* keys) {
    RawBlock raw;
    HeaderSource source(file, offset, keys);
    // A RAR 5 archive always ends with its end-of-archive block: the file ending before it is
    // a cut archive, not a complete one.
    if (const int result = ReadRaw(source, raw))
        return result == ERAR_END_ARCHIVE ? ERAR_BAD_DATA : result;
    block = HeaderBlock{};
    if (raw.type == kFileHead || raw.type == kServiceHead) {
        if (!ParseFile(raw, block.entry))
            return ERAR_BAD_DATA;
        block.kind = raw.type == kFileHead ? BlockKind::File : BlockKind::Service;
    } else if (raw.type == kEndHead) {
        ByteReader in(raw.bytes.data(), raw.bytes.size());
        in.Skip(raw.bodyStart);
        block.kind = BlockKind::End;
        block.nextVolume = in.VarInt() & 0x0001;
    } else if (raw.type == kCryptHead) {
        return ERAR_MISSING_PASSWORD;
    }
    block.dataStart = raw.headerEnd;
    block.next = SaturatingAdd(raw.headerEnd, raw.dataSize);
    return ERAR_SUCCESS;
}

} // namespace unrar
