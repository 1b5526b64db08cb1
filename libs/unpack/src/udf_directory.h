#pragma once

#include "udf_file_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace unpack::udf {

struct DirectoryItem {
    std::string name; // one component: a "/" or NUL it held became "_"
    LongAd icb;
};

// The File Identifier Descriptors of a directory's data, without the parent and the deleted.
// "" or the reason they are unsound.
std::string ParseDirectory(const std::vector<std::uint8_t>& data,
                           std::vector<DirectoryItem>& items);

} // namespace unpack::udf
