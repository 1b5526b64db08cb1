#include "unpack.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-unpack-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// Each pass reads the archive as the engine does: every entry tested, then extracted.
void Pass(const std::string& archive, int operation, const std::string& destination) {
    UnpackOpenData open{};
    open.ArcName = archive.c_str();
    open.OpenMode = operation == UNPACK_EXTRACT ? UNPACK_OM_EXTRACT : UNPACK_OM_LIST;
    void* handle = UnpackOpenArchive(&open);
    if (!handle)
        return;
    UnpackHeaderData header{};
    for (int entries = 0; entries < 10000 && UnpackReadHeader(handle, &header) == UNPACK_SUCCESS;
         ++entries)
        if (UnpackProcessFile(handle, operation, destination.c_str()) == UNPACK_BAD_DATA)
            break;
    UnpackCloseArchive(handle);
}

void WriteInput(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The name matters only to a compressed file that holds no archive.
    const fs::path archive = Folder() / "input.tar.gz";
    const fs::path destination = Folder() / "out";
    WriteInput(archive, data, size);
    fs::remove_all(destination);
    fs::create_directories(destination);
    Pass(archive.string(), UNPACK_TEST, "");
    Pass(archive.string(), UNPACK_EXTRACT, destination.string() + "/");
    // A cabinet also as a set of two, cut where the first two bytes say: the first names
    // "fuzz2.cab" as its next.
    if (size > 6 && std::string_view(reinterpret_cast<const char*>(data) + 2, 4) == "MSCF") {
        const std::size_t cut = 2 + std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
        WriteInput(Folder() / "fuzz1.cab", data + 2, cut - 2);
        WriteInput(Folder() / "fuzz2.cab", data + cut, size - cut);
        fs::remove_all(destination);
        fs::create_directories(destination);
        Pass((Folder() / "fuzz1.cab").string(), UNPACK_TEST, "");
        Pass((Folder() / "fuzz2.cab").string(), UNPACK_EXTRACT, destination.string() + "/");
    }
    return 0;
}
