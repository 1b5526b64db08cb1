#pragma once

#include "crypt/header_keys.h"
#include "entry_header.h"

#include <cstdint>
#include <optional>
#include <string>

namespace unrar {

// A comment kept inside the main header, as RAR 1.5 and 2.0 write it.
struct EmbeddedComment {
    std::string packed;
    std::uint32_t unpSize = 0;
    std::uint32_t unpVer = 0;
    std::uint32_t method = 0x30;
    std::uint16_t crc = 0; // low 16 bits of the CRC-32 of the comment
};

// What the main header of one volume says about the archive.
struct ArchiveInfo {
    int generation = 0; // 1 for RAR 1.3/1.4, 4 for RAR 1.5 to 4.x, 5 for RAR 5.0
    bool volume = false;
    bool newNumbering = false;
    bool solid = false;
    bool encryptedHeaders = false;
    std::uint64_t firstBlock = 0; // offset of the block after the main header
    std::optional<EmbeddedComment> comment;
    HeaderEncryption headerEncryption; // RAR 5 with encrypted headers
};

enum class BlockKind { File, Service, End, Other };

// One header block of a volume and where the block after it begins.
struct HeaderBlock {
    BlockKind kind = BlockKind::Other;
    std::uint64_t dataStart = 0;
    std::uint64_t next = 0;
    bool nextVolume = false; // End: another volume follows
    EntryHeader entry;       // File (and Service: its name)
};

// Block ends computed from hostile sizes must not wrap around.
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > ~std::uint64_t{0} - a ? ~std::uint64_t{0} : a + b;
}

} // namespace unrar
