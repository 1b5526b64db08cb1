#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

// Greedy LZ over a hash of three bytes, into a RAR 2.9 stream with a 1 MiB dictionary.
std::vector<std::uint8_t> CompressRar3Lz(const std::string& text);

// A RAR 4 archive of (name, content) files, each compressed on its own by the 2.9 method.
// libarchive 3.6's reader fails the CRC of such a stream once it outgrows its 4 MiB window, so
// files meant for it stay below that.
std::string Rar29Archive(const std::vector<std::pair<std::string, std::string>>& files);

} // namespace tw::test
