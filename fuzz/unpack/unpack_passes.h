#pragma once

#include "unpack.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A folder of the fuzz run's own under the temporary folder, made once.
inline const std::filesystem::path& FuzzFolder(const char* prefix) {
    static const std::filesystem::path folder = [prefix] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Each pass reads the archive as the engine does: every entry tested, then extracted.
inline void UnpackPass(const std::string& archive, int operation, const std::string& destination) {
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

// The test pass, then the extraction pass into an emptied `destination`.
inline void TestThenExtract(const std::filesystem::path& archive,
                            const std::filesystem::path& destination) {
    std::filesystem::remove_all(destination);
    std::filesystem::create_directories(destination);
    UnpackPass(archive.string(), UNPACK_TEST, "");
    UnpackPass(archive.string(), UNPACK_EXTRACT, destination.string() + "/");
}
