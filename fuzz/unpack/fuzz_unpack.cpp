#include "unpack_passes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The name matters only to a compressed file that holds no archive.
    const auto archive = FuzzFolder("fuzz-unpack") / "input.tar.gz";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    TestThenExtract(archive, FuzzFolder("fuzz-unpack") / "out");
    return 0;
}
