// The library reads archives by path, so every input is written to a file of its own folder.
// A signature header and a next header whose CRCs fail end every input at the start; the
// target computes both, wherever the input's offsets put the next header.
#include "un7z.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <twlib/crc32.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz-un7z-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        return std::string(folder) + "/input.7z";
    }();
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

void Walk(unsigned mode, int operation) {
    Un7zOpenArchiveData open{};
    open.ArcName = InputPath().c_str();
    open.OpenMode = mode;
    void* handle = Un7zOpenArchive(&open);
    if (handle == nullptr)
        return;
    Un7zSetChangeVolProc(
        handle, [](const char*, int volumeMode) { return volumeMode == UN7Z_VOL_NOTIFY ? 1 : 0; });
    Un7zSetPassword(handle, "password");
    Un7zHeaderData header{};
    while (Un7zReadHeader(handle, &header) == UN7Z_SUCCESS)
        Un7zProcessFile(handle, operation, nullptr);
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
    return 0;
}
