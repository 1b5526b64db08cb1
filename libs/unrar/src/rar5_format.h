#pragma once

#include "crypt/header_keys.h"
#include "header_block.h"
#include "twlib/archive_file.h"

namespace unrar {

// RAR 5.0: blocks of CRC-32, a variable-length size, type and flags, optional extra and data
// areas. Results are ERAR_* codes; ERAR_END_ARCHIVE when the volume ends exactly at `offset`.
// An archive encryption header gives encryptedHeaders, its parameters and, as firstBlock, the
// main header to read again with the keys. keys: for archives whose headers are encrypted.
int ReadRar5Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info,
                 HeaderKeys* keys = nullptr);
int ReadRar5Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block,
                  HeaderKeys* keys = nullptr);

} // namespace unrar
