#pragma once

#include "stream_source.h"

#include <ctime>
#include <optional>

namespace unpack {

// gzip, every member of the file in turn, each one checked against its CRC-32 and length:
// libarchive's own reader checks neither, and would pass a damaged stream as sound.
std::unique_ptr<StreamSource> OpenGzipStream(int fd);

bool StartsLikeGzip(const unsigned char* bytes, std::size_t size);

// What a gzip header stores of the file it was made from.
struct GzipOrigin {
    std::string name;                 // as stored, possibly empty
    std::time_t modificationTime = 0; // 0: none stored
};
std::optional<GzipOrigin> ReadGzipOrigin(const std::string& path);

} // namespace unpack
