#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace unrar {

// How an entry's data is encrypted, as its header gives it.
struct EntryEncryption {
    enum class Kind { None, Rar13, Rar15, Rar20, Aes128, Aes256 } kind = Kind::None;
    std::array<std::uint8_t, 16> salt{}; // RAR 3.x uses the first 8 bytes
    bool hasSalt = false;
    std::array<std::uint8_t, 16> iv{}; // RAR 5: stored; RAR 3.x: derived with the key
    unsigned kdfLog2 = 0;              // RAR 5: 2^kdfLog2 PBKDF2 iterations
    std::array<std::uint8_t, 12> check{};
    bool hasCheck = false;
    bool tweakedChecksums = false; // RAR 5: the stored checksums are keyed by the password
};

// What a RAR 5 redirection record (or a RAR 4 Unix link) makes of an entry.
enum class Redirection { None, UnixLink, WindowsLink, Junction, HardLink, FileCopy };

// One file header as the archive states it, whichever RAR generation wrote it.
struct EntryHeader {
    std::string name;    // UTF-8, "/" between folders
    std::string rawName; // the stored bytes with "/" separators (service headers' "CMT")
    bool splitBefore = false;
    bool splitAfter = false;
    bool encrypted = false;
    bool solid = false;
    bool folder = false;
    bool link = false;      // a symbolic link (or junction)
    bool otherLink = false; // a hard link or file copy, which refers to another entry
    Redirection redirection = Redirection::None;
    std::string linkTarget;    // RAR 5 keeps it in the header; RAR 4 in the data
    bool olderVersion = false; // an earlier version of a file stored beside the current one
    EntryEncryption encryption;
    std::array<std::uint8_t, 32> blake2{};
    bool hasBlake2 = false;
    std::uint64_t dictionarySize = 0;
    std::uint64_t packSize = 0;
    std::uint64_t unpSize = 0;
    bool sizeUnknown = false; // RAR 5: the data ends at the stream's own end mark
    std::uint32_t hostOs = 0; // RAR_HOST_*
    std::uint32_t crc = 0;
    bool hasCrc = false;
    bool rar14Checksum = false; // crc is RAR 1.3/1.4's 16-bit rolling checksum, not a CRC-32
    std::uint32_t dosTime = 0;
    std::time_t mtime = -1;
    std::uint32_t unpVer = 0;
    std::uint32_t method = 0x30;
    std::uint32_t attributes = 0; // as stored: Windows bits or a Unix mode, by hostOs
};

} // namespace unrar
