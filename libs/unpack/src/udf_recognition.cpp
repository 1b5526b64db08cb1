/*
 * Scans the Volume Recognition Sequence from byte 32768 for descriptors that mark a UDF volume and
 * an ISO 9660 primary descriptor. For the first primary descriptor it also checks whether the
 * root's first record carries the SP entry. RecogniseVolume scans with a 2048-byte step first,
 * then with a 4096-byte step when no UDF descriptor turned up. From the wider pass only the udf
 * flag is kept, so the ISO 9660 findings always come from the first pass.
 */
#include "udf_recognition.h"

#include "udf_bytes.h"

#include <cstring>

namespace unpack::udf {
namespace {

constexpr std::uint64_t kSequenceStart = 32768;
// Caps the scan, so a sequence with no end mark stops after 64 descriptors.
constexpr int kMostDescriptors = 64;

bool Named(const std::uint8_t* descriptor, const char* identifier) {
    // Compares the five identifier bytes that follow the type byte; no terminator is compared.
    return std::memcmp(descriptor + 1, identifier, 5) == 0;
}

// The first record of the ISO 9660 root, ".", opens with SUSP's "SP" entry on a Rock Ridge disc.
bool RootHasRockRidge(const twlib::ArchiveFile& image, const std::uint8_t* primary) {
    const std::uint16_t blockSize = Le16(primary + 128);
    const std::uint32_t rootBlock = Le32(primary + 156 + 2);
    // A size outside 512 to 8192 gives no Rock Ridge, rather than scaling the read offset by an
    // implausible value.
    if (blockSize < 512 || blockSize > 8192)
        return false;
    std::uint8_t record[64] = {};
    if (!ReadImage(image, static_cast<std::uint64_t>(rootBlock) * blockSize, record, sizeof record))
        return false;
    const std::size_t nameLength = record[32];
    // The system use area starts after the 33-byte fixed part and the name, plus one pad byte when
    // the name length is even; for the one-byte name of "." that is 33 + 1 + 0 = 34.
    const std::size_t systemUse = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    // Both the record's own length and the 64-byte buffer must cover the seven bytes checked, so a
    // long name cannot read past either.
    return record[0] >= systemUse + 7 && systemUse + 7 <= sizeof record &&
           record[systemUse] == 'S' && record[systemUse + 1] == 'P' &&
           record[systemUse + 4] == 0xBE && record[systemUse + 5] == 0xEF;
}

VolumeKinds Scan(const twlib::ArchiveFile& image, std::uint64_t step) {
    VolumeKinds kinds;
    for (int i = 0; i < kMostDescriptors; ++i) {
        std::uint8_t descriptor[2048];
        // An image too short for the next descriptor ends the scan with what was found so far.
        if (!ReadImage(image, kSequenceStart + i * step, descriptor, sizeof descriptor))
            break;
        if (Named(descriptor, "NSR02") || Named(descriptor, "NSR03")) {
            kinds.udf = true;
        } else if (Named(descriptor, "CD001")) {
            // Only the first type-1 CD001 descriptor sets iso9660 and is checked for Rock Ridge.
            if (descriptor[0] == 1 && !kinds.iso9660) {
                kinds.iso9660 = true;
                kinds.rockRidge = RootHasRockRidge(image, descriptor);
            }
            // A type-255 CD001 descriptor ends the scan only once UDF has been seen; before that,
            // reading goes on.
            if (descriptor[0] == 255 && kinds.udf)
                break;
        } else if (std::memcmp(descriptor + 1, "\0\0\0\0\0", 5) == 0) {
            // A descriptor blanked out, as where an ISO 9660 side was removed: read on.
            continue;
        } else if (!Named(descriptor, "BEA01") && !Named(descriptor, "TEA01") &&
                   !Named(descriptor, "BOOT2") && !Named(descriptor, "CDW02")) {
            // Any other identifier ends the scan.
            break;
        }
        // TEA01 passes the list above, so it reaches here and ends the scan, while BEA01, BOOT2
        // and CDW02 read on.
        if (Named(descriptor, "TEA01"))
            break;
    }
    return kinds;
}

} // namespace

VolumeKinds RecogniseVolume(const twlib::ArchiveFile& image) {
    VolumeKinds kinds = Scan(image, 2048);
    // Sectors larger than 2048 bytes hold one descriptor each.
    if (!kinds.udf) {
        const VolumeKinds wide = Scan(image, 4096);
        if (wide.udf)
            kinds.udf = true;
    }
    return kinds;
}

} // namespace unpack::udf
