#include "unpack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The name matters only to a compressed file that holds no archive.
    const fs::path archive = Folder() / "input.tar.gz";
    const fs::path destination = Folder() / "out";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    fs::remove_all(destination);
    fs::create_directories(destination);
    Pass(archive.string(), UNPACK_TEST, "");
    Pass(archive.string(), UNPACK_EXTRACT, destination.string() + "/");
    return 0;
}
