#pragma once

#include "archive_database.h"
#include "coders/in_stream.h"

namespace un7z {

class AesKeys;
class VolumeSet;

// Builds the graph of one folder's coders over its packed streams, which lie from `packStart`
// (the archive's data start plus the pack position) on. UN7Z_SUCCESS with the folder's
// unpacked stream in `out`, or UN7Z_UNKNOWN_METHOD, UN7Z_TOO_LARGE, UN7Z_BAD_HEADER,
// UN7Z_MISSING_PASSWORD, UN7Z_NO_MEMORY.
int BuildFolderStream(const StreamsInfo& streams, std::size_t folderIndex, const VolumeSet& volumes,
                      std::uint64_t packStart, AesKeys& keys, InStreamPtr& out);

} // namespace un7z
