#include "archive_prefix.h"

#include "archive_bytes.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace unzip32 {
namespace {

// Other archives are searched for where their own libraries search: the first 4 MiB.
constexpr std::uint64_t kSearchWindow = 4u << 20;
constexpr std::string_view kLocalHeader = "PK\x03\x04";
// Found anywhere: these archives may stand behind a self-extracting module of their own.
constexpr std::string_view kSelfExtractingArchives[] = {"Rar!\x1a\x07", "**ACE**"};

struct FixedSignature {
    std::size_t offset;
    std::string_view bytes;
};
// Found at their own place from the first byte on.
constexpr FixedSignature kOtherArchives[] = {{0, "7z\xbc\xaf\x27\x1c"},
                                             {257, "ustar"},
                                             {0x8001, "CD001"},
                                             {0, std::string_view("MSCF\0\0\0\0", 8)},
                                             {0, "!<arch>\n"},
                                             {0, "070701"},
                                             {0, "070702"},
                                             {0, "070707"}};

} // namespace

bool PrefixAllowsZip(const ArchiveBytes& archive, std::uint64_t archiveStart) {
    if (archiveStart == 0)
        return true;
    std::vector<char> prefix(static_cast<std::size_t>(std::min(archiveStart, kSearchWindow)));
    prefix.resize(archive.ReadUpTo(0, prefix.data(), prefix.size()));
    const std::string_view bytes(prefix.data(), prefix.size());
    // A damaged directory can make a ZIP file's own first entries look like a prefix.
    if (bytes.starts_with(kLocalHeader))
        return true;
    const bool selfExtracting = std::any_of(
        std::begin(kSelfExtractingArchives), std::end(kSelfExtractingArchives),
        [&](std::string_view magic) { return bytes.find(magic) != std::string_view::npos; });
    const bool other =
        std::any_of(std::begin(kOtherArchives), std::end(kOtherArchives), [&](FixedSignature s) {
            return bytes.size() >= s.offset && bytes.substr(s.offset).starts_with(s.bytes);
        });
    return !selfExtracting && !other;
}

} // namespace unzip32
