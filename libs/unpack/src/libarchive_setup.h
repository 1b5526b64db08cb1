#pragma once

#include <cstddef>

struct archive;

namespace unpack {

constexpr std::size_t kReadBlockSize = 256 * 1024;

// The compressors read here; never the ones libarchive runs as outside programs.
void EnableCompressors(archive* reader);
// The archive formats read here: none that another library owns (ZIP, RAR, 7z).
void EnableArchiveFormats(archive* reader);

} // namespace unpack
