#include "unpack_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// A UDF image is mostly empty: its descriptors lie at sector 16, 256 and wherever the volume
// points. The input is a list of sectors, each a 2-byte little-endian sector number and its
// 2048 bytes, so that the mutations fall on the descriptors rather than on the gaps between
// them. make_udf_seeds.py turns images into this form.
constexpr std::size_t kSector = 2048;
constexpr std::size_t kRecord = 2 + kSector;

bool WriteImage(const std::filesystem::path& image, const std::uint8_t* data, std::size_t size) {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t sectors = 0;
    for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
        const std::size_t sector = data[at] | data[at + 1] << 8;
        if (pwrite(fd, data + at + 2, kSector, static_cast<off_t>(sector * kSector)) < 0)
            break;
        sectors = std::max(sectors, sector + 1);
    }
    // A last record shorter than a sector gives the image's length in sectors beyond them.
    if (size % kRecord >= 2) {
        const std::size_t at = size - size % kRecord;
        sectors = std::max(sectors, static_cast<std::size_t>(data[at] | data[at + 1] << 8));
    }
    const bool sized = ftruncate(fd, static_cast<off_t>(sectors * kSector)) == 0;
    close(fd);
    return sized;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = FuzzFolder("fuzz-udf") / "input.iso";
    if (WriteImage(image, data, size))
        TestThenExtract(image, FuzzFolder("fuzz-udf") / "out");
    return 0;
}
