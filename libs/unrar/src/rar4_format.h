#pragma once

#include "crypt/header_keys.h"
#include "header_block.h"
#include "twlib/archive_file.h"

namespace unrar {

// RAR 1.5 to 4.x: blocks of a 7-byte base (CRC-16, type, flags, size) and an optional data area.
// Results are ERAR_* codes; ERAR_END_ARCHIVE when the volume ends exactly at `offset`.
int ReadRar4Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info);
// keys: for archives whose headers are encrypted.
int ReadRar4Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block,
                  HeaderKeys* keys = nullptr);

} // namespace unrar
