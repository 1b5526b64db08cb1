#pragma once

#include "twlib/archive_file.h"

#include <cstddef>
#include <cstdint>

namespace unpack::udf {

// Whether all `size` bytes at `offset` lie in the image and were read.
inline bool ReadImage(const twlib::ArchiveFile& image, std::uint64_t offset, void* out,
                      std::size_t size) {
    return offset <= image.Size() && size <= image.Size() - offset &&
           image.ReadAt(offset, out, size) == static_cast<long long>(size);
}

} // namespace unpack::udf
