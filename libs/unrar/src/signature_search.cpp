#include "signature_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace unrar {
namespace {

constexpr unsigned char kPrefix[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr std::size_t kLongest = 8;
constexpr std::size_t kChunk = 64 * 1024;

std::optional<Signature> Classify(const unsigned char* at, std::size_t available,
                                  std::uint64_t offset) {
    if (available < 7)
        return std::nullopt;
    if (at[6] == 0x00)
        return Signature{offset, 4, 7};
    if (available < kLongest)
        return std::nullopt;
    if (at[6] == 0x01 && at[7] == 0x00)
        return Signature{offset, 5, 8};
    if (at[6] >= 0x02 && at[6] <= 0x04)
        return Signature{offset, 0, 8};
    return std::nullopt;
}

} // namespace

std::optional<Signature> FindSignature(const twlib::ArchiveFile& file, std::uint64_t from) {
    std::vector<unsigned char> buffer(kChunk + kLongest);
    for (std::uint64_t base = from; base < kSignatureSearchLimit && base < file.Size();
         base += kChunk) {
        const long long got = file.ReadAt(base, buffer.data(), buffer.size());
        if (got <= 0)
            return std::nullopt;
        const auto size = static_cast<std::size_t>(got);
        const unsigned char* const first = buffer.data();
        const unsigned char* const last = first + std::min(size, kChunk);
        // Any archive a probe is shown is searched: memchr goes from one 'R' to the next.
        for (const unsigned char* at = first; at < last; ++at) {
            at = static_cast<const unsigned char*>(std::memchr(at, 'R', last - at));
            if (at == nullptr || base + (at - first) >= kSignatureSearchLimit)
                break;
            const std::size_t left = size - (at - first);
            if (left < sizeof kPrefix || std::memcmp(at, kPrefix, sizeof kPrefix) != 0)
                continue;
            if (auto found = Classify(at, left, base + (at - first)))
                return found;
        }
    }
    return std::nullopt;
}

bool HasRar14Signature(const twlib::ArchiveFile& file) {
    unsigned char head[4] = {};
    return file.ReadAt(0, head, sizeof head) == 4 && std::memcmp(head, "RE~^", 4) == 0;
}

} // namespace unrar
