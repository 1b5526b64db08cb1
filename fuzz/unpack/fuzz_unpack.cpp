#include "unpack_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace fs = std::filesystem;

namespace {

void WriteInput(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = FuzzFolder("fuzz-unpack");
    // The name matters only to a compressed file that holds no archive.
    const fs::path archive = folder / "input.tar.gz";
    WriteInput(archive, data, size);
    TestThenExtract(archive, folder / "out");
    // A cabinet also as a set of two, cut where the first two bytes say: the first names
    // "fuzz2.cab" as its next.
    if (size > 6 && std::string_view(reinterpret_cast<const char*>(data) + 2, 4) == "MSCF") {
        const std::size_t cut = 2 + std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
        WriteInput(folder / "fuzz1.cab", data + 2, cut - 2);
        WriteInput(folder / "fuzz2.cab", data + cut, size - cut);
        fs::remove_all(folder / "out");
        fs::create_directories(folder / "out");
        UnpackPass((folder / "fuzz1.cab").string(), UNPACK_TEST, "");
        UnpackPass((folder / "fuzz2.cab").string(), UNPACK_EXTRACT,
                   (folder / "out").string() + "/");
    }
    return 0;
}
