// Usage: bench_unzip32_methods [work folder]. Decoding speed of the library's own decoders.
// Deflate64 (written by 7zz) against zlib inflating Deflate of the same data, both from memory,
// and our decoder of that Deflate; Shrink, Reduce and Implode (written by the tests' encoders)
// likewise; then whole extractions through the library of the Deflate64 and the Deflate
// archive. Prints MB/s of output.
#include "bench_support.h"
#include "methods/method_decoder.h"
#include "support/legacy_encoders.h"
#include "support/memory_zip_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <zlib.h>

namespace fs = std::filesystem;
using tw::bench::BestSeconds;

namespace {

double MegabytesPerSecond(std::size_t bytes, double seconds) {
    return static_cast<double>(bytes) / 1e6 / seconds;
}

// Decodes `compressed` with our decoder for `method`; false when the output differs.
double OwnDecoder(std::uint16_t method, std::uint16_t flags, const std::string& compressed,
                  const std::string& expected) {
    bool same = true;
    const double seconds = BestSeconds([&] {
        tw::test::MemoryZipSource input(compressed.data(), compressed.size());
        auto decoder = unzip32::methods::MakeDecoder(method, flags, expected.size(), input);
        std::size_t at = 0;
        for (;;) {
            const unsigned char* data = nullptr;
            std::size_t size = 0;
            const auto status = decoder->Next(data, size);
            if (status == unzip32::methods::MethodDecoder::Status::Damaged) {
                same = false;
                break;
            }
            if (size > 0 &&
                (at + size > expected.size() || std::memcmp(data, expected.data() + at, size)))
                same = false;
            at += size;
            if (status == unzip32::methods::MethodDecoder::Status::End)
                break;
        }
        same = same && at == expected.size();
    });
    if (!same)
        std::fprintf(stderr, "method %u decoded wrongly\n", method);
    return MegabytesPerSecond(expected.size(), seconds);
}

double ZlibInflate(const std::string& raw, const std::string& expected) {
    std::string out(256 * 1024, '\0');
    const double seconds = BestSeconds([&] {
        z_stream stream{};
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        stream.avail_in = static_cast<uInt>(raw.size());
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
        }
        if (result != Z_STREAM_END || stream.total_out != expected.size())
            std::fprintf(stderr, "zlib failed\n");
        inflateEnd(&stream);
    });
    return MegabytesPerSecond(expected.size(), seconds);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The compressed data of the first entry of a ZIP archive.
std::string FirstEntryData(const std::string& zip) {
    const auto le = [&](std::size_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(zip[at + i]);
        return value;
    };
    const std::size_t data = 30 + le(26, 2) + le(28, 2);
    // 7zz writes the sizes into the local header when it knows them.
    return zip.substr(data, le(18, 4));
}

double Library(const fs::path& archive, const fs::path& work, std::size_t size) {
    std::string archivePath = archive.string();
    std::string destination = (work / "out").string();
    const double seconds = BestSeconds([&] {
        fs::remove_all(destination);
        fs::create_directories(destination);
        tw::bench::ExtractWithLibrary(archivePath, destination);
    });
    fs::remove_all(destination);
    return MegabytesPerSecond(size, seconds);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path work =
        (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "bench-unzip32-methods";
    fs::remove_all(work);
    fs::create_directories(work);

    const std::string big = tw::bench::Filler(64u << 20, 1);
    std::ofstream(work / "big.txt", std::ios::binary) << big;
    for (const char* method : {"Deflate64", "Deflate"}) {
        const std::string command = "cd '" + work.string() + "' && 7zz a -tzip -mm=" + method +
                                    " -mx=5 " + method + ".zip big.txt >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "7zz failed\n");
            return 1;
        }
    }
    const std::string deflate64 = FirstEntryData(ReadAll(work / "Deflate64.zip"));
    const std::string deflate = FirstEntryData(ReadAll(work / "Deflate.zip"));
    const double own = OwnDecoder(9, 0, deflate64, big);
    const double zlib = ZlibInflate(deflate, big);
    std::printf("64 MiB of text, decoding from memory (MB/s of output):\n");
    std::printf("  Deflate64, our decoder   %8.1f\n", own);
    std::printf("  Deflate, zlib            %8.1f   ratio zlib/ours %.2f\n", zlib, zlib / own);
    std::printf("  Deflate, our decoder     %8.1f\n", OwnDecoder(8, 0, deflate, big));

    const std::string old = tw::bench::Filler(16u << 20, 2);
    std::printf("16 MiB of text, decoding from memory (MB/s of output):\n");
    std::printf("  Shrink                   %8.1f\n", OwnDecoder(1, 0, tw::test::Shrink(old), old));
    for (unsigned factor = 1; factor <= 4; ++factor)
        std::printf("  Reduce, factor %u         %8.1f\n", factor,
                    OwnDecoder(static_cast<std::uint16_t>(1 + factor), 0,
                               tw::test::Reduce(old, factor), old));
    for (const bool large : {false, true})
        for (const bool literals : {false, true})
            std::printf(
                "  Implode, %s, %s trees %8.1f\n", large ? "8 KiB" : "4 KiB", literals ? "3" : "2",
                OwnDecoder(6, static_cast<std::uint16_t>(tw::test::ImplodeFlags(large, literals)),
                           tw::test::Implode(old, large, literals), old));

    std::printf("Whole extraction through the library, 64 MiB (MB/s of output):\n");
    std::printf("  Deflate64 archive        %8.1f\n",
                Library(work / "Deflate64.zip", work, big.size()));
    std::printf("  Deflate archive          %8.1f\n",
                Library(work / "Deflate.zip", work, big.size()));
    fs::remove_all(work);
    return 0;
}
