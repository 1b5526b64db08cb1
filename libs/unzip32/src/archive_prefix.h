#pragma once

#include <cstdint>

namespace unzip32 {

class ArchiveBytes;

// A ZIP archive found behind other bytes (a self-extracting module, or whatever it was appended
// to) is taken unless those bytes are an archive of another kind: a RAR or ACE archive, or a 7z,
// tar, ISO, CAB, ar or cpio archive, that stores a ZIP file is that archive, not the ZIP inside.
bool PrefixAllowsZip(const ArchiveBytes& archive, std::uint64_t archiveStart);

} // namespace unzip32
