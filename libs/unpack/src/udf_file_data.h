#pragma once

#include "udf_file_entry.h"
#include "udf_volume.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unpack::udf {

// A file's content piece by piece: its embedded data, or its recorded extents read from the
// image; unrecorded extents are holes, given as no piece.
class FileData {
public:
    FileData(const Volume& volume, FileNode node);

    // 1 with the next piece (valid until the next call) at `offset` in the file, 0 at the end,
    // -1 when an extent lies outside the image.
    int Next(const std::uint8_t*& block, std::size_t& size, std::uint64_t& offset);

private:
    const Volume& volume_;
    FileNode node_;
    std::size_t extent_ = 0;
    std::uint64_t withinExtent_ = 0;
    std::uint64_t position_ = 0;
    bool embeddedGiven_ = false;
    std::vector<std::uint8_t> buffer_;
};

// The whole content of a file of at most `limit` bytes. "" or the reason it cannot be read.
std::string ReadWhole(const Volume& volume, const FileNode& node, std::uint64_t limit,
                      std::vector<std::uint8_t>& out);

} // namespace unpack::udf
