/*
 * Recognises a cabinet that continues an earlier one by reading only its first 32 bytes. The file
 * must start with "MSCF" and have the previous-cabinet bit set in the flags byte at offset 30.
 */
#include "archives/cabinet_continuation.h"

#include "archives/naming.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"

bool ContinuesEarlierCabinet(const QString& path) {
    if (ExtensionOf(path) != u".cab")
        return false;
    constexpr std::size_t kFlagsAt = 30;
    constexpr unsigned char kHasPrevious = 0x01;
    const std::string header = platform::ReadFileStart(platform::PathBytes(path), kFlagsAt + 2);
    // A header shorter than the 32 bytes asked for counts as no continuation.
    return header.size() == kFlagsAt + 2 && header.starts_with("MSCF") &&
           (static_cast<unsigned char>(header[kFlagsAt]) & kHasPrevious) != 0;
}
