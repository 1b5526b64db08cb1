/*
 * Walks the File Identifier Descriptors packed one after another in a directory's content. Each
 * tag is checked, deleted and parent entries are skipped, and the name and ICB address of every
 * remaining child are collected. The first fault stops the walk, and its reason is returned, with
 * the items gathered so far left in `items`.
 */
#include "udf_directory.h"

#include "udf_bytes.h"
#include "udf_tag.h"
#include "udf_text.h"

#include <algorithm>

namespace unpack::udf {
namespace {

// The fixed part of a FID is 38 bytes: characteristics at 18, name length at 19, the ICB long_ad
// at 20, and the implementation-use length at 36. The implementation-use field and then the name
// follow it.
constexpr std::size_t kFixedPart = 38;

enum : std::uint8_t { kDeleted = 4, kParent = 8 };

} // namespace

std::string ParseDirectory(const std::vector<std::uint8_t>& data,
                           std::vector<DirectoryItem>& items) {
    std::size_t at = 0;
    // Any tail shorter than a fixed part ends the loop without an error.
    while (at + kFixedPart <= data.size()) {
        const std::uint8_t* fid = data.data() + at;
        const std::size_t left = data.size() - at;
        if (TagIdentifier(fid) != kFileIdentifierTag)
            return "a file identifier descriptor is missing";
        if (const char* fault = TagFault(fid, left, std::nullopt))
            return fault;
        const std::size_t useLength = Le16(fid + 36);
        const std::size_t nameLength = fid[19];
        if (kFixedPart + useLength + nameLength > left)
            return "a file identifier descriptor is cut short";
        // Each descriptor is padded to a multiple of four. For example, 38 + 0 + 11 = 49 bytes
        // advances 52. The advance happens before the skip below, so skipped entries are still
        // stepped over.
        at += (kFixedPart + useLength + nameLength + 3) & ~std::size_t{3};
        const std::uint8_t characteristics = fid[18];
        if (characteristics & (kDeleted | kParent))
            continue;
        auto name = DecodeName(fid + kFixedPart + useLength, nameLength);
        // A name that fails to decode, or that decodes to nothing, rejects the whole directory.
        if (!name || name->empty())
            return "a file name is damaged";
        // Replacing "/" and NUL keeps each name a single component, so it cannot add path levels
        // or cut the path short.
        std::replace(name->begin(), name->end(), '/', '_');
        std::replace(name->begin(), name->end(), '\0', '_');
        items.push_back({std::move(*name), ParseLongAd(fid + 20)});
    }
    return "";
}

} // namespace unpack::udf
