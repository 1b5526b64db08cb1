#include "memory_limits.h"

#include "archive_bytes.h"
#include "little_endian.h"

namespace unzip32 {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kLzmaMethod = 14;

} // namespace

bool DeclaredMemoryWithinLimits(const ArchiveBytes& archive, const CentralRecord& record) {
    // Encrypted data hides its header; the decoder's own checks are all there is then.
    if (record.method != kLzmaMethod || record.encrypted)
        return true;
    unsigned char local[30];
    if (!archive.ReadFully(record.localHeaderOffset, local, sizeof local) ||
        Le32(local) != kLocalSignature)
        return true;
    // ZIP's LZMA data starts with a version, the properties' length (5), then the properties:
    // one byte of literal and position bits and the dictionary size.
    unsigned char header[9];
    const std::uint64_t data = record.localHeaderOffset + 30 + Le16(local + 26) + Le16(local + 28);
    if (!archive.ReadFully(data, header, sizeof header) || Le16(header + 2) != 5)
        return true;
    return Le32(header + 5) <= kMaxDictionarySize;
}

} // namespace unzip32
