#include "twlib/crc32.h"

#include <isa-l/crc.h>

namespace twlib {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

} // namespace twlib
