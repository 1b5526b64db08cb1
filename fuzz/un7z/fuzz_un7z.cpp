// The library reads archives by path, so every input is written to a file of its own folder.
// A signature header and a next header whose CRCs fail end every input at the start; the
// target computes both, wherever the input's offsets put the next header.
#include "un7z.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <twlib/crc32.h>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/fuzz-un7z-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        return std::filesystem::path(name);
    }();
    return folder;
}

const std::string& InputPath() {
    static const std::string path = (Folder() / "input.7z").string();
    return path;
}

std::uint64_t Le64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

void Put32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Seal(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 32)
        return;
    const std::uint64_t offset = Le64(&bytes[12]);
    const std::uint64_t size = Le64(&bytes[20]);
    if (offset <= bytes.size() - 32 && size <= bytes.size() - 32 - offset)
        Put32(&bytes[28], twlib::Crc32(0, bytes.data() + 32 + offset, size));
    Put32(&bytes[8], twlib::Crc32(0, bytes.data() + 12, 20));
}

// Every entry with `operation`; with a destination, the test keeps what it decodes and the
// extraction over the same handle places it, as the engine drives them.
void Walk(unsigned mode, int operation, const char* destination = nullptr) {
    Un7zOpenArchiveData open{};
    open.ArcName = InputPath().c_str();
    open.OpenMode = mode;
    void* handle = Un7zOpenArchive(&open);
    if (handle == nullptr)
        return;
    Un7zSetChangeVolProc(
        handle, [](const char*, int volumeMode) { return volumeMode == UN7Z_VOL_NOTIFY ? 1 : 0; });
    Un7zSetPassword(handle, "password");
    Un7zSetStaging(handle, destination != nullptr);
    Un7zHeaderData header{};
    while (Un7zReadHeader(handle, &header) == UN7Z_SUCCESS)
        Un7zProcessFile(handle, operation, destination);
    if (destination != nullptr) {
        Un7zRewind(handle);
        while (Un7zReadHeader(handle, &header) == UN7Z_SUCCESS)
            Un7zProcessFile(handle, UN7Z_EXTRACT, destination);
    }
    Un7zCloseArchive(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    Seal(bytes);
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    Walk(UN7Z_OM_LIST, UN7Z_SKIP);
    Walk(UN7Z_OM_EXTRACT, UN7Z_TEST);
    const std::filesystem::path destination = Folder() / "out";
    std::filesystem::remove_all(destination);
    std::filesystem::create_directories(destination);
    Walk(UN7Z_OM_EXTRACT, UN7Z_TEST, (destination.string() + "/").c_str());
    // Whatever the input, nothing may appear beside the archive and the destination.
    for (const auto& item : std::filesystem::directory_iterator(Folder()))
        if (item.path() != InputPath() && item.path() != destination)
            std::abort();
    return 0;
}
