#include "support/rar_writer.h"

#include "support/fixtures.h"

#include <array>
#include <cstdio>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <optional>

namespace tw::test {
namespace {

constexpr std::uint32_t kUnixLinkMode = 0120777;

void PutVarInt(std::string& out, std::uint64_t v) {
    do {
        unsigned char byte = v & 0x7F;
        v >>= 7;
        if (v)
            byte |= 0x80;
        out += static_cast<char>(byte);
    } while (v);
}

std::vector<std::uint16_t> Utf16(const std::string& utf8) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// Narrow name, NUL, high byte 0, then every unit in full (opcode 2, four to a flag byte).
std::string CompactUnicodeField(const std::string& utf8) {
    const auto units = Utf16(utf8);
    std::string field;
    for (auto u : units)
        field += u < 0x80 ? static_cast<char>(u) : '_';
    field += '\0';
    field += '\0';
    for (std::size_t i = 0; i < units.size(); i += 4) {
        field += static_cast<char>(0xAA);
        for (std::size_t k = i; k < i + 4 && k < units.size(); ++k)
            PutRar16(field, units[k]);
    }
    return field;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

struct Part {
    const RarTestEntry* entry;
    std::string data; // this part's bytes
    bool before, after, solid;
};

std::string EntryData(const RarTestEntry& entry) {
    if (!entry.packed.empty())
        return entry.packed;
    return entry.linkTarget.empty() ? entry.data : entry.linkTarget;
}

std::uint32_t StoredCrc(const Part& part) {
    const RarTestEntry& entry = *part.entry;
    const std::uint32_t crc = RarCrc32(entry.packed.empty() ? EntryData(entry) : entry.data);
    return part.entry->wrongCrc ? crc ^ 0x5A5A5A5A : crc;
}

// ---- RAR 4 ----

std::string Rar4Block(unsigned type, unsigned flags, const std::string& body) {
    std::string rest;
    rest += static_cast<char>(type);
    PutRar16(rest, flags);
    PutRar16(rest, static_cast<std::uint32_t>(rest.size() + 4 + body.size()));
    rest += body;
    std::string out;
    PutRar16(out, RarCrc32(rest) & 0xFFFF);
    return out + rest;
}

std::string Rar4Main(unsigned flags) {
    return Rar4Block(0x73, flags, std::string(6, '\0'));
}

std::string Rar4File(const Part& part, unsigned type = 0x74) {
    const RarTestEntry& e = *part.entry;
    unsigned flags = 0x8000;
    flags |= part.before ? 0x01 : 0;
    flags |= part.after ? 0x02 : 0;
    flags |= e.encrypted ? 0x04 : 0;
    flags |= part.solid && e.unpVer >= 20 ? 0x10 : 0;
    flags |= e.folder ? 0xE0 : 0;
    flags |= e.olderVersion ? 0x800 : 0;
    std::string name = e.name;
    if (!e.unixHost)
        for (auto& c : name)
            if (c == '/')
                c = '\\';
    if (e.compactUnicode) {
        name = CompactUnicodeField(name);
        flags |= 0x200;
    } else if (!IsAscii(name)) {
        flags |= 0x200;
    }
    const bool unix = e.unixHost || !e.linkTarget.empty();
    std::uint32_t attributes =
        unix ? (e.linkTarget.empty() ? (e.folder ? 040755 : e.mode) : kUnixLinkMode)
             : (e.folder ? 0x10 : e.attributes);
    std::string body;
    PutRar32(body, static_cast<std::uint32_t>(part.data.size()));
    PutRar32(body,
             static_cast<std::uint32_t>(e.packed.empty() ? EntryData(e).size() : e.data.size()));
    body += static_cast<char>(unix ? 3 : 2);
    PutRar32(body, part.after ? RarCrc32(part.data) : StoredCrc(part));
    PutRar32(body, RarDosTime(e.mtime));
    body += static_cast<char>(e.unpVer);
    body += static_cast<char>(e.method);
    PutRar16(body, static_cast<std::uint32_t>(name.size()));
    PutRar32(body, attributes);
    body += name;
    return Rar4Block(type, flags, body) + part.data;
}

std::string Rar4End(bool nextVolume) {
    return Rar4Block(0x7B, nextVolume ? 0x01 : 0, "");
}

// ---- RAR 5 ----

constexpr unsigned kKdfLog2 = 10;
const std::string kSalt(16, '\x11');
const std::string kDataIv(16, '\x33');

// What RAR 5 encryption needs: the AES-256 key from the password, and whether headers are
// encrypted as well as the data of entries marked encrypted.
struct Rar5Crypt {
    std::array<std::uint8_t, 32> key{};
    bool headers = false;
};

std::optional<Rar5Crypt> CryptFor(const RarTestOptions& options) {
    if (options.password.empty())
        return std::nullopt;
    Rar5Crypt crypt;
    pbkdf2_hmac_sha256(
        options.password.size(), reinterpret_cast<const std::uint8_t*>(options.password.data()),
        1u << kKdfLog2, kSalt.size(), reinterpret_cast<const std::uint8_t*>(kSalt.data()),
        crypt.key.size(), crypt.key.data());
    crypt.headers = options.encryptHeaders;
    return crypt;
}

// The 8-byte check value, folded from PBKDF2 run 32 rounds past the key, and 4 bytes of its
// SHA-256.
std::string PasswordCheck(const std::string& password) {
    std::uint8_t sum[32];
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const std::uint8_t*>(password.data()),
                       (1u << kKdfLog2) + 32, kSalt.size(),
                       reinterpret_cast<const std::uint8_t*>(kSalt.data()), sizeof sum, sum);
    std::uint8_t check[8] = {};
    for (std::size_t i = 0; i < sizeof sum; ++i)
        check[i % sizeof check] ^= sum[i];
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, sizeof check, check);
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    return std::string(reinterpret_cast<const char*>(check), sizeof check) +
           std::string(reinterpret_cast<const char*>(digest), 4);
}

std::string Encrypt(const Rar5Crypt& crypt, std::string data, const std::string& iv) {
    data.resize((data.size() + 15) / 16 * 16, '\0');
    aes256_ctx ctx;
    aes256_set_encrypt_key(&ctx, crypt.key.data());
    std::string chain = iv;
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), 16,
                reinterpret_cast<std::uint8_t*>(chain.data()), data.size(), bytes, bytes);
    return data;
}

// An encrypted header is its IV and the header in whole cipher blocks.
std::string Seal(const std::optional<Rar5Crypt>& crypt, const std::string& header) {
    if (!crypt || !crypt->headers)
        return header;
    static int counter = 0;
    std::string iv(16, '\x44');
    iv[0] = static_cast<char>(++counter);
    return iv + Encrypt(*crypt, header, iv);
}

std::string Rar5Block(std::uint64_t type, std::uint64_t flags, const std::string& body,
                      const std::string& extra, std::uint64_t dataSize,
                      std::size_t extraUnderstatedBy = 0) {
    std::string rest;
    PutVarInt(rest, type);
    PutVarInt(rest, flags | (extra.empty() ? 0 : 0x01) | (dataSize ? 0x02 : 0));
    if (!extra.empty())
        PutVarInt(rest, extra.size() - extraUnderstatedBy);
    if (dataSize)
        PutVarInt(rest, dataSize);
    rest += body + extra;
    std::string sized;
    PutVarInt(sized, rest.size());
    sized += rest;
    std::string out;
    PutRar32(out, RarCrc32(sized));
    return out + sized;
}

std::string Rar5Main(bool volume, int number, bool solid) {
    std::string body;
    std::uint64_t flags = (volume ? 0x01 : 0) | (number > 0 ? 0x02 : 0) | (solid ? 0x04 : 0);
    PutVarInt(body, flags);
    if (number > 0)
        PutVarInt(body, static_cast<std::uint64_t>(number));
    return Rar5Block(1, 0, body, "", 0);
}

std::string Rar5File(const Part& part, std::uint64_t type = 2,
                     const std::optional<Rar5Crypt>& crypt = std::nullopt) {
    const RarTestEntry& e = *part.entry;
    const bool link = !e.linkTarget.empty();
    const bool encryptData = e.encrypted && crypt;
    const std::string data = link          ? ""
                             : encryptData ? Encrypt(*crypt, part.data, kDataIv)
                                           : part.data;
    std::string body;
    PutVarInt(body, (e.folder ? 0x01 : 0) | 0x02 | (e.withoutCrc ? 0 : 0x04));
    PutVarInt(body, link ? 0 : (e.declaredSize != 0 ? e.declaredSize : e.data.size()));
    // Windows links and junctions come from Windows, as reparse points.
    const bool windowsLink = link && (e.linkKind == 2 || e.linkKind == 3);
    const bool unix = e.unixHost || (link && !windowsLink);
    constexpr std::uint32_t kReparsePoint = 0x400;
    PutVarInt(body, unix ? (link       ? kUnixLinkMode
                            : e.folder ? 040755
                                       : e.mode)
                         : (e.folder ? 0x10 : e.attributes) | (windowsLink ? kReparsePoint : 0));
    PutRar32(body, static_cast<std::uint32_t>(e.mtime));
    if (!e.withoutCrc)
        PutRar32(body, link ? 0 : part.after ? RarCrc32(part.data) : StoredCrc(part));
    // Method 3 with a 4 MiB dictionary (128 KiB << 5) for packed entries.
    PutVarInt(body, e.compression != 0
                        ? e.compression
                        : (part.solid ? 0x40 : 0) |
                              (e.packed.empty() ? (e.method - 0x30) << 7 : 0x180 | (5 << 10)));
    PutVarInt(body, unix ? 1 : 0);
    PutVarInt(body, e.name.size());
    body += e.name;
    std::string extra;
    if (e.encrypted) {
        std::string record;
        PutVarInt(record, 1);
        PutVarInt(record, 0);
        PutVarInt(record, 0);
        record += static_cast<char>(encryptData ? kKdfLog2 : 15);
        record += encryptData ? kSalt + kDataIv : std::string(32, '\x11');
        PutVarInt(extra, record.size());
        extra += record;
    }
    if (!e.blake2.empty()) {
        std::string record;
        PutVarInt(record, 2);
        PutVarInt(record, 0);
        record += e.blake2;
        PutVarInt(extra, record.size());
        extra += record;
    }
    if (e.olderVersion) {
        std::string record;
        PutVarInt(record, 4);
        PutVarInt(record, 0);
        PutVarInt(record, 1);
        PutVarInt(extra, record.size());
        extra += record;
    }
    if (link) {
        std::string record;
        PutVarInt(record, 5);
        PutVarInt(record, static_cast<std::uint64_t>(e.linkKind));
        PutVarInt(record, e.folder ? 1 : 0); // the target is a folder
        PutVarInt(record, e.linkTarget.size());
        record += e.linkTarget;
        PutVarInt(extra, record.size());
        extra += record;
    }
    const std::uint64_t flags = (part.before ? 0x08 : 0) | (part.after ? 0x10 : 0);
    return Seal(crypt, Rar5Block(type, flags, body, extra, data.size(), e.extraUnderstatedBy)) +
           data;
}

std::string Rar5End(bool nextVolume) {
    std::string body;
    PutVarInt(body, nextVolume ? 1 : 0);
    return Rar5Block(5, 0, body, "", 0);
}

// ---- volumes ----

struct Volume {
    std::vector<Part> parts;
};

std::vector<Volume> Distribute(const std::vector<RarTestEntry>& entries, std::size_t capacity,
                               bool solid) {
    std::vector<Volume> volumes(1);
    std::size_t left = capacity;
    bool first = true;
    for (const auto& entry : entries) {
        const std::string data = EntryData(entry);
        std::size_t done = 0;
        bool before = false;
        do {
            if (left == 0 && (data.size() > done || !before)) {
                volumes.emplace_back();
                left = capacity;
            }
            const std::size_t take = std::min(left, data.size() - done);
            const bool after = done + take < data.size();
            volumes.back().parts.push_back(
                {&entry, data.substr(done, take), before, after, solid && !first});
            done += take;
            left -= take;
            before = true;
        } while (done < data.size());
        first = false;
    }
    return volumes;
}

std::string Signature(RarFormat format) {
    return format == RarFormat::Rar4 ? std::string("Rar!\x1a\x07\x00", 7)
                                     : std::string("Rar!\x1a\x07\x01\x00", 8);
}

std::string VolumeBytes(const Volume& volume, const RarTestOptions& options, bool isSet,
                        bool newNumbering, int number, bool last, std::size_t* firstFileHeader) {
    const bool rar4 = options.format == RarFormat::Rar4;
    const auto crypt = rar4 ? std::nullopt : CryptFor(options);
    std::string out = options.sfxPrefix + Signature(options.format);
    if (rar4) {
        unsigned flags = (isSet ? 0x01 : 0) | (options.solid ? 0x08 : 0) |
                         (isSet && newNumbering ? 0x10 : 0) | (isSet && number == 0 ? 0x100 : 0);
        if (options.damage == RarDamage::EncryptedHeaders)
            return out + Rar4Main(flags | 0x80) + std::string(64, '\x5c');
        out += Rar4Main(flags);
    } else {
        if (options.damage == RarDamage::EncryptedHeaders) {
            std::string body;
            PutVarInt(body, 0);
            PutVarInt(body, 0);
            body += static_cast<char>(15);
            body += std::string(16, '\x22');
            return out + Rar5Block(4, 0, body, "", 0) + std::string(64, '\x5c');
        }
        if (crypt && crypt->headers) {
            std::string body;
            PutVarInt(body, 0);
            PutVarInt(body, options.passwordCheck ? 0x01 : 0);
            body += static_cast<char>(kKdfLog2);
            body += kSalt;
            if (options.passwordCheck)
                body += PasswordCheck(options.password);
            out += Rar5Block(4, 0, body, "", 0);
        }
        out += Seal(crypt, Rar5Main(isSet, number, options.solid));
    }
    if (!options.comment.empty() && number == 0) {
        RarTestEntry comment;
        comment.name = "CMT";
        comment.data = options.comment;
        const Part part{&comment, comment.data, false, false, false};
        out += rar4 ? Rar4File(part, 0x7A) : Rar5File(part, 3, crypt);
    }
    if (firstFileHeader)
        *firstFileHeader = out.size();
    for (const auto& part : volume.parts)
        out += rar4 ? Rar4File(part) : Rar5File(part, 2, crypt);
    out += rar4 ? Rar4End(!last) : Seal(crypt, Rar5End(!last));
    return out;
}

std::string ApplyDamage(std::string archive, RarDamage damage, std::size_t firstFileHeader,
                        const RarTestOptions& options) {
    switch (damage) {
    case RarDamage::BrokenFileHeader:
        archive[firstFileHeader + 8] = static_cast<char>(archive[firstFileHeader + 8] ^ 0x01);
        break;
    case RarDamage::Truncated:
        archive.resize(archive.size() - (options.format == RarFormat::Rar4 ? 7 : 8) - 2);
        break;
    case RarDamage::FutureVersion:
        archive[options.sfxPrefix.size() + 6] = 0x02;
        break;
    case RarDamage::MissingEnd:
        archive.resize(archive.size() - (options.format == RarFormat::Rar4 ? 7 : 8));
        break;
    case RarDamage::None:
    case RarDamage::EncryptedHeaders:
        break;
    }
    return archive;
}

std::string VolumeName(const std::string& base, int index, RarVolumeNaming naming, int digits) {
    char number[32];
    if (naming == RarVolumeNaming::NewStyle) {
        std::snprintf(number, sizeof number, ".part%0*d.rar", digits, index + 1);
        return base + number;
    }
    if (index == 0)
        return base + ".rar";
    const int n = index - 1;
    std::snprintf(number, sizeof number, ".%c%02d", 'r' + n / 100, n % 100);
    return base + number;
}

} // namespace

void PutRar16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutRar32(std::string& out, std::uint32_t v) {
    PutRar16(out, v & 0xFFFF);
    PutRar16(out, v >> 16);
}

std::uint32_t RarDosTime(std::time_t time) {
    std::tm t{};
    localtime_r(&time, &t);
    return (static_cast<std::uint32_t>(t.tm_year - 80) << 25) |
           (static_cast<std::uint32_t>(t.tm_mon + 1) << 21) |
           (static_cast<std::uint32_t>(t.tm_mday) << 16) |
           (static_cast<std::uint32_t>(t.tm_hour) << 11) |
           (static_cast<std::uint32_t>(t.tm_min) << 5) | static_cast<std::uint32_t>(t.tm_sec / 2);
}

std::uint32_t RarCrc32(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data)
        crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string MakeRar(const std::vector<RarTestEntry>& entries, const RarTestOptions& options) {
    const auto volumes = Distribute(entries, ~std::size_t{0}, options.solid);
    std::size_t firstFileHeader = 0;
    const std::string archive =
        VolumeBytes(volumes[0], options, false, false, 0, true, &firstFileHeader);
    return ApplyDamage(archive, options.damage, firstFileHeader, options);
}

std::vector<std::filesystem::path>
WriteRarVolumes(const std::filesystem::path& folder, const std::string& baseName,
                const std::vector<RarTestEntry>& entries, std::size_t dataPerVolume,
                const RarTestOptions& options, RarVolumeNaming naming, int digits) {
    const auto volumes = Distribute(entries, dataPerVolume, options.solid);
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        RarTestOptions volumeOptions = options;
        if (i > 0)
            volumeOptions.sfxPrefix.clear();
        const bool last = i + 1 == volumes.size();
        const std::string bytes =
            VolumeBytes(volumes[i], volumeOptions, true, naming == RarVolumeNaming::NewStyle,
                        static_cast<int>(i), last, nullptr);
        paths.push_back(folder / VolumeName(baseName, static_cast<int>(i), naming, digits));
        WriteFile(paths.back(), bytes);
    }
    return paths;
}

} // namespace tw::test
