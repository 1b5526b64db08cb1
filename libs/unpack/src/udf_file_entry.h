#pragma once

#include "udf_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace unpack::udf {

// A logical block within a partition, by its reference in the logical volume's partition maps.
struct Address {
    std::uint32_t block = 0;
    std::uint16_t partition = 0;
};

// long_ad: an extent anywhere in the logical volume.
struct LongAd {
    std::uint32_t length = 0;
    std::uint8_t type = 0; // 0 recorded, 1 allocated only, 2 neither, 3 more descriptors
    Address where;
};

LongAd ParseLongAd(const std::uint8_t* bytes);

// File types of the ICB tag.
enum : std::uint8_t {
    kUnspecifiedType = 0,
    kDirectoryType = 4,
    kRegularType = 5,
    kSymlinkType = 12,
    kVirtualTableType = 248,
    kRealTimeType = 249,
};

struct Extent {
    std::uint64_t length = 0;
    Address where;
    bool recorded = true; // an unrecorded extent reads as zeros
};

// A File Entry or Extended File Entry: what the tree and the data reader need of it.
struct FileNode {
    std::uint8_t fileType = kUnspecifiedType;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0; // the UDF bits: other, group, owner, five each
    std::optional<Timestamp> modified;
    bool embedded = false;
    std::vector<std::uint8_t> data; // the embedded data
    std::vector<Extent> extents;    // otherwise, in order, covering `size`
};

// Reads one logical block into `block` (the volume's block size); false when it lies outside.
using BlockReader = std::function<bool(Address, std::uint8_t* block)>;

// Reads the entry recorded at `icb`, through indirect entries, with the extents its allocation
// descriptors and every allocation extent after them give. "" or the reason it is unsound.
std::string ReadFileNode(const BlockReader& read, std::uint32_t blockSize, Address icb,
                         FileNode& node);

} // namespace unpack::udf
