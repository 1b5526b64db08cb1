// Feeds arbitrary bytes to the library's own decoders. The first byte chooses the method and
// its flags, the next two the declared size; the rest is the compressed data.
#include "methods/method_decoder.h"
#include "support/memory_zip_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

constexpr std::uint16_t kMethods[] = {1, 2, 3, 4, 5, 6, 8, 9};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint16_t method = kMethods[data[0] % std::size(kMethods)];
    const auto flags = static_cast<std::uint16_t>((data[0] >> 3) & 0x6);
    // Up to 16 MiB declared: far more than the input can honestly give.
    const std::uint64_t declared = static_cast<std::uint64_t>(data[1] | data[2] << 8) << 8;
    tw::test::MemoryZipSource input(data + 3, size - 3);
    auto decoder = unzip32::methods::MakeDecoder(method, flags, declared, input);
    std::uint64_t total = 0;
    for (;;) {
        const unsigned char* piece = nullptr;
        std::size_t length = 0;
        const auto status = decoder->Next(piece, length);
        if (length > 0) {
            // Every byte handed out must be readable.
            volatile unsigned char sink = piece[0] ^ piece[length - 1];
            (void)sink;
        }
        total += length;
        // The sized methods never go past the declared size.
        if (method < 8 && total > declared)
            std::abort();
        if (status != unzip32::methods::MethodDecoder::Status::Data)
            break;
    }
    return 0;
}
