#include "crc32.h"

#include "twlib/crc32.h"

namespace unacev2 {

// zlib's convention inverts the register on the way in and out; ACE keeps it as it is.
std::uint32_t AceCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return ~twlib::Crc32(~crc, data, size);
}

} // namespace unacev2
