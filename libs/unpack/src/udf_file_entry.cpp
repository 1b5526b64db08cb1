/*
 * Reads a File Entry or Extended File Entry, following up to 16 indirect entries, and collects the
 * extents given by its allocation descriptors and by any allocation extent blocks they chain to.
 * Each block read has its tag checked by TagFault. The checks also require the descriptors to fit
 * inside their block, cap the chain at 1024 allocation extents, and require the extents to cover
 * the file's size. The first failure is returned as its reason, and node may be left partly
 * filled.
 */
#include "udf_file_entry.h"

#include "udf_bytes.h"
#include "udf_tag.h"

namespace unpack::udf {
namespace {

// These limits stop a chain of indirect entries or allocation extents that points back on itself
// from looping forever.
constexpr int kMostIndirections = 16;
constexpr int kMostAllocationExtents = 1024;

enum : std::uint8_t { kShortAds = 0, kLongAds = 1, kExtendedAds = 2, kEmbedded = 3 };

// Field offsets differ between the two entry kinds. The Extended File Entry's larger fixed part
// shifts the time, the lengths and the variable area.
struct Layout {
    std::size_t modified;   // the modification time
    std::size_t attributes; // the length of the extended attributes; the ADs' length follows
    std::size_t variable;   // where the extended attributes begin
};

constexpr Layout kFileEntry{84, 168, 176};
constexpr Layout kExtendedFileEntry{92, 208, 216};

// Appends the extents of `size` bytes of allocation descriptors; returns where the next
// allocation extent lies, if one is announced.
std::optional<Address> AppendExtents(const std::uint8_t* ads, std::size_t size, std::uint8_t kind,
                                     std::uint16_t partition, std::vector<Extent>& extents) {
    // The descriptor step is 8 bytes for short_ad, 16 for long_ad and 20 for ext_ad. The caller
    // has already rejected kinds above 2.
    const std::size_t step = kind == kShortAds ? 8 : kind == kLongAds ? 16 : 20;
    for (std::size_t at = 0; at + step <= size; at += step) {
        const std::uint8_t* ad = ads + at;
        const std::uint32_t raw = Le32(ad);
        // The top two bits hold the extent type and the low 30 bits the length, so an extent is at
        // most 2^30 - 1 bytes.
        const std::uint32_t length = raw & 0x3FFFFFFF;
        // A zero length ends the list even when more descriptor bytes follow.
        if (length == 0)
            break;
        // A short_ad stores no partition, so it takes the partition of the entry or allocation
        // extent holding it.
        Address where{Le32(ad + 4), partition};
        if (kind == kLongAds)
            where.partition = Le16(ad + 8);
        else if (kind == kExtendedAds)
            where = {Le32(ad + 12), Le16(ad + 16)};
        const std::uint32_t type = raw >> 30;
        // Type 3 announces the next allocation extent. Any descriptors after it in this run are
        // not read.
        if (type == 3)
            return where;
        // Type 0 is recorded. Types 1 and 2 become unrecorded extents, which are read as holes.
        extents.push_back({length, where, type == 0});
    }
    return std::nullopt;
}

} // namespace

// A long_ad holds 4 bytes of length and type, then a 4-byte block and a 2-byte partition.
LongAd ParseLongAd(const std::uint8_t* bytes) {
    const std::uint32_t raw = Le32(bytes);
    return {
        raw & 0x3FFFFFFF, static_cast<std::uint8_t>(raw >> 30), {Le32(bytes + 4), Le16(bytes + 8)}};
}

std::string ReadFileNode(const BlockReader& read, std::uint32_t blockSize, Address icb,
                         FileNode& node) {
    std::vector<std::uint8_t> block(blockSize);
    // Hops 0 to 16 are read. If all 17 blocks are indirect entries, the entry fails, so at most 16
    // redirections are followed.
    for (int hop = 0;; ++hop) {
        if (hop > kMostIndirections)
            return "too many indirect entries";
        if (!read(icb, block.data()))
            return "a file entry lies outside the image";
        if (const char* fault = TagFault(block.data(), blockSize, icb.block))
            return fault;
        if (TagIdentifier(block.data()) != kIndirectEntryTag)
            break;
        // The indirect entry's ICB long_ad sits at offset 36, and only its address is used.
        icb = ParseLongAd(block.data() + 36).where;
    }
    const std::uint16_t tag = TagIdentifier(block.data());
    if (tag != kFileEntryTag && tag != kExtendedFileEntryTag)
        return "a file entry is missing";
    const Layout& layout = tag == kFileEntryTag ? kFileEntry : kExtendedFileEntry;
    const std::uint8_t* bytes = block.data();
    // The ICB tag starts at 16. Its byte 11 is the file type, and the low three bits of its flags
    // at 18 give the allocation descriptor kind.
    node.fileType = bytes[16 + 11];
    const std::uint8_t kind = Le16(bytes + 16 + 18) & 7;
    node.permissions = Le32(bytes + 44);
    node.size = Le64(bytes + 56);
    node.modified = DecodeTimestamp(bytes + layout.modified);
    const std::uint64_t attributes = Le32(bytes + layout.attributes);
    const std::uint64_t descriptors = Le32(bytes + layout.attributes + 4);
    // The sum is taken in 64 bits, so large 32-bit lengths cannot wrap past the check. For
    // example, a File Entry in a 2048-byte block with no attributes and 16 bytes of descriptors
    // ends at 192, which passes.
    if (layout.variable + attributes + descriptors > blockSize)
        return "a file entry's descriptors overrun it";
    const std::uint8_t* ads = bytes + layout.variable + attributes;
    if (kind == kEmbedded) {
        // Embedded data lives in the descriptor area, so its size may not exceed that area's
        // length.
        if (node.size > descriptors)
            return "embedded data is shorter than its file";
        node.embedded = true;
        node.data.assign(ads, ads + node.size);
        return "";
    }
    if (kind > kExtendedAds)
        return "unknown allocation descriptors";
    auto next = AppendExtents(ads, descriptors, kind, icb.partition, node.extents);
    for (int extents = 0; next; ++extents) {
        if (extents >= kMostAllocationExtents)
            return "too many allocation extents";
        if (!read(*next, block.data()))
            return "an allocation extent lies outside the image";
        if (const char* fault = TagFault(block.data(), blockSize, next->block))
            return fault;
        if (TagIdentifier(block.data()) != kAllocationExtentTag)
            return "an allocation extent is missing";
        // An Allocation Extent Descriptor keeps the length of its descriptors at 20, and the
        // descriptors themselves start at 24.
        const std::uint64_t length = Le32(block.data() + 20);
        if (24 + length > blockSize)
            return "an allocation extent overruns its block";
        next = AppendExtents(block.data() + 24, length, kind, next->partition, node.extents);
    }
    std::uint64_t covered = 0;
    for (const auto& extent : node.extents)
        covered += extent.length;
    // Extents may cover more than the file, since trailing allocation is allowed. Only covering
    // less is rejected.
    if (covered < node.size)
        return "the allocation descriptors cover less than the file";
    return "";
}

} // namespace unpack::udf
