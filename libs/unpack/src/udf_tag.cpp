/*
 * Checks a descriptor's 16-byte tag in this order: checksum, then the CRC over the bytes the tag
 * says it covers, then the recorded location. It returns the first fault as text. TagIdentifier
 * reads the identifier from the first two bytes.
 */
#include "udf_tag.h"

#include "udf_bytes.h"

namespace unpack::udf {
namespace {

// CRC-ITU-T: polynomial 0x1021, starting at zero, most significant bit first.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte enters the high half of the register, and eight shifts then apply the
        // polynomial.
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

std::uint16_t TagIdentifier(const std::uint8_t* descriptor) {
    return Le16(descriptor);
}

const char* TagFault(const std::uint8_t* descriptor, std::size_t size,
                     std::optional<std::uint32_t> location) {
    if (size < kTagSize)
        return "a descriptor is cut short";
    std::uint8_t sum = 0;
    // The checksum is the byte sum of the tag's 16 bytes, wrapping modulo 256, skipping byte 4
    // where the checksum itself sits.
    for (std::size_t i = 0; i < kTagSize; ++i)
        if (i != 4)
            sum = static_cast<std::uint8_t>(sum + descriptor[i]);
    if (sum != descriptor[4])
        return "bad descriptor tag checksum";
    const std::size_t covered = Le16(descriptor + 10);
    // The covered length must fit in the bytes after the tag; size is at least kTagSize here, so
    // the subtraction cannot wrap.
    if (covered > size - kTagSize)
        return "a descriptor is cut short";
    if (Crc16(descriptor + kTagSize, covered) != Le16(descriptor + 8))
        return "bad descriptor CRC";
    // Callers that pass no location skip this check.
    if (location && Le32(descriptor + 12) != *location)
        return "a descriptor is not where it says it is";
    return nullptr;
}

} // namespace unpack::udf
