#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace unpack::udf {

// Descriptor tag identifiers.
enum : std::uint16_t {
    kPrimaryVolumeTag = 1,
    kAnchorTag = 2,
    kVolumePointerTag = 3,
    kPartitionTag = 5,
    kLogicalVolumeTag = 6,
    kTerminatingTag = 8,
    kFileSetTag = 256,
    kFileIdentifierTag = 257,
    kAllocationExtentTag = 258,
    kIndirectEntryTag = 259,
    kFileEntryTag = 261,
    kExtendedFileEntryTag = 266,
};

constexpr std::size_t kTagSize = 16;

std::uint16_t TagIdentifier(const std::uint8_t* descriptor);

// Why the descriptor's tag is unsound (its checksum, the CRC over the bytes it covers, the
// block it says it lies in), or nullptr. `size` bytes are readable from `descriptor`.
const char* TagFault(const std::uint8_t* descriptor, std::size_t size,
                     std::optional<std::uint32_t> location);

} // namespace unpack::udf
