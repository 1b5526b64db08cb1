#pragma once

#include "header_block.h"
#include "twlib/archive_file.h"

namespace unrar {

// RAR 1.3 and 1.4: a main header behind the "RE~^" mark, then file headers of fixed fields
// without a header CRC, each followed by its data; no end block. Results are ERAR_* codes;
// ERAR_END_ARCHIVE when the volume ends exactly at `offset`.
int ReadRar14Main(const twlib::ArchiveFile& file, std::uint64_t offset, ArchiveInfo& info);
int ReadRar14Block(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderBlock& block);

} // namespace unrar
