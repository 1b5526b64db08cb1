#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

// Stored (uncompressed) RAR 4 and RAR 5 archives for tests: single archives, volume sets,
// self-extracting prefixes, entries flagged as encrypted and a few kinds of damage.
struct RarTestEntry {
    std::string name; // "/" between folders
    std::string data;
    bool folder = false;
    bool encrypted = false; // sets the flag or record only; the data stays readable
    bool unixHost = false;  // made on Unix (mode), else on Windows (attributes)
    std::uint32_t mode = 0644;
    std::uint32_t attributes = 0x20;
    std::string linkTarget; // a Unix symbolic link to this target
    // RAR 5: the redirection kind for linkTarget: 1 Unix link, 2 Windows link, 3 junction,
    // 4 hard link, 5 file copy. With `folder`, a link to a folder.
    int linkKind = 1;
    std::time_t mtime = 1700000000;
    bool wrongCrc = false;       // the stored CRC does not match the data
    bool compactUnicode = false; // RAR 4: the name in the narrow-plus-UTF-16 form
    // Bytes stored in place of `data`, which is what they unpack to: RAR 5, a packed stream
    // (compression version 0, 4 MiB dictionary); RAR 4, data sealed by an old cipher.
    std::string packed;
    std::uint64_t declaredSize = 0; // RAR 5: the unpacked size the header states, when not 0
    // 0x30 stored; other methods only label the data, which is written as it is given.
    std::uint32_t method = 0x30;
    bool olderVersion = false; // an earlier version of a file (RAR 4 flag, RAR 5 version record)
    // RAR 4: the version needed to unpack; below 20 (RAR 1.5) files carry no solid flag.
    std::uint32_t unpVer = 29;
    std::string blake2;      // RAR 5: a BLAKE2sp record holding these 32 bytes
    bool withoutCrc = false; // RAR 5: no CRC32 field; a BLAKE2sp record, if any, is the check
    std::size_t extraUnderstatedBy = 0; // RAR 5: the extra area's size given this much smaller
    std::uint64_t compression = 0;      // RAR 5: the compression field as stored, when not 0
};

enum class RarFormat { Rar4, Rar5 };

enum class RarDamage {
    None,
    BrokenFileHeader, // a byte of the first file header changed: its CRC no longer matches
    Truncated,        // cut in the middle of the last entry's data
    FutureVersion,    // a RAR signature of a format version that does not exist yet
    EncryptedHeaders, // the archive says its headers are encrypted
    MissingEnd,       // the file ends right after the last entry, without the end block
};

struct RarTestOptions {
    RarFormat format = RarFormat::Rar4;
    bool solid = false;    // the archive's solid flag, and the entries' after the first
    std::string sfxPrefix; // bytes in front of the archive, as a self-extracting module
    RarDamage damage = RarDamage::None;
    std::string comment; // a stored archive comment in front of the entries
    // RAR 5, single archives: entries marked encrypted are really encrypted with this password
    // (AES-256, no check value, plain checksums), and with encryptHeaders every header is too.
    std::string password;
    bool encryptHeaders = false;
    bool passwordCheck = false; // with encryptHeaders: the record lets a wrong password show
};

std::string MakeRar(const std::vector<RarTestEntry>& entries, const RarTestOptions& options = {});

enum class RarVolumeNaming {
    NewStyle, // name.part1.rar, name.part2.rar ... with `digits` digits
    OldStyle, // name.rar, name.r00, name.r01 ... (RAR 4 only)
};

// Writes a volume set into `folder` and returns the volume paths in order. Each volume holds at
// most `dataPerVolume` bytes of entry data; entries that do not fit go on in the next volume.
std::vector<std::filesystem::path>
WriteRarVolumes(const std::filesystem::path& folder, const std::string& baseName,
                const std::vector<RarTestEntry>& entries, std::size_t dataPerVolume,
                const RarTestOptions& options = {},
                RarVolumeNaming naming = RarVolumeNaming::NewStyle, int digits = 1);

std::uint32_t RarCrc32(const std::string& data);

// Little-endian fields and DOS times, as RAR headers before RAR 5 hold them.
void PutRar16(std::string& out, std::uint32_t v);
void PutRar32(std::string& out, std::uint32_t v);
std::uint32_t RarDosTime(std::time_t time);

} // namespace tw::test
