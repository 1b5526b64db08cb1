// Decompression speed of our RAR 2.9 decoder next to libarchive's RAR reader, both in this
// process, on the same archives held in memory: an LZ archive made here (the project's
// own sources compressed greedily into a RAR 2.9 stream) and, when present, the shared real
// archive with a PPMd entry. Both sides compute the entry's CRC32, as an extraction does.
#include "crc32.h"
#include "header_walker.h"
#include "support/fixtures.h"
#include "support/memory_packed_input.h"
#include "support/ppmd_7z.h"
#include "support/rar3_lz_archive.h"
#include "unpack/unpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double BestSeconds(int runs, const std::function<bool()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work())
            std::fprintf(stderr, "a run failed\n");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// About `size` bytes of the repository's C++ sources, repeated as needed.
std::string SourceText(std::size_t size) {
    std::string text;
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(tw::test::SourceDir() / "libs"))
        if (item.is_regular_file() &&
            (item.path().extension() == ".cpp" || item.path().extension() == ".h"))
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    while (text.size() < size && !files.empty())
        for (const auto& file : files) {
            text += tw::test::ReadFile(file);
            if (text.size() >= size)
                break;
        }
    text.resize(size);
    return text;
}

class CrcOutput : public unrar::UnpackedOutput {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        crc = unrar::Crc32(crc, data, size);
        return true;
    }
    std::uint32_t crc = 0;
};

struct Case {
    std::string label;
    std::string archive;              // for libarchive
    std::vector<std::uint8_t> packed; // the entry's packed data, for ours
    std::uint64_t size = 0;           // unpacked
    std::uint32_t crc = 0;
    int runs = 5;
};

// The PPMd model alone, on the 7z container's range coder: no RAR archive with a large PPMd
// entry can be made here, and libarchive runs the same model for 7z as for RAR.
bool DecodeOurModel(unrar::PpmdModel& model, const Case& c, std::vector<char>& buffer) {
    tw::test::SevenZipRangeDecoder decoder(c.packed, 0);
    if (!model.Restart(16u << 20, 6))
        return false;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < c.size;) {
        const std::size_t block =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), c.size - done));
        for (std::size_t i = 0; i < block; ++i)
            buffer[i] = static_cast<char>(model.DecodeSymbol(decoder));
        crc = unrar::Crc32(crc, buffer.data(), block);
        done += block;
    }
    return crc == c.crc;
}

bool DecodeOurs(unrar::Unpacker& unpacker, const Case& c) {
    tw::test::MemoryPackedInput input(c.packed.data(), c.packed.size());
    CrcOutput output;
    return unpacker.Unpack(input, output, c.size, false) == unrar::UnpackResult::Ok &&
           output.crc == c.crc;
}

bool DecodeLibarchive(const Case& c, std::vector<char>& buffer) {
    archive* reader = archive_read_new();
    archive_read_support_format_rar(reader);
    archive_read_support_format_7zip(reader);
    bool ok = archive_read_open_memory(reader, c.archive.data(), c.archive.size()) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    bool found = false;
    while (ok && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        if (archive_entry_size(entry) != static_cast<la_int64_t>(c.size)) {
            archive_read_data_skip(reader);
            continue;
        }
        std::uint32_t crc = 0;
        la_ssize_t got;
        while ((got = archive_read_data(reader, buffer.data(), buffer.size())) > 0)
            crc = unrar::Crc32(crc, buffer.data(), static_cast<std::size_t>(got));
        ok = got == 0 && crc == c.crc;
        found = true;
        break;
    }
    if (!ok)
        std::fprintf(stderr, "libarchive: %s\n", archive_error_string(reader));
    archive_read_free(reader);
    return ok && found;
}

// The shared self-extracting archive's PPMd entry, acknow.txt.
bool AddSharedCase(std::vector<Case>& cases) {
    const auto shared = tw::test::SharedFixtures("rar");
    if (shared.empty())
        return false;
    const fs::path path = shared / "testfile.rar3.wincon.sfx.exe";
    unrar::VolumeChain chain;
    if (chain.OpenFirst(path.string()) != ERAR_SUCCESS)
        return false;
    unrar::HeaderWalker walker(chain);
    unrar::WalkedEntry entry;
    const std::string bytes = tw::test::ReadFile(path);
    while (walker.NextEntry(false, entry) == ERAR_SUCCESS) {
        if (entry.header.method == 0x30 || entry.parts.size() != 1)
            continue;
        const auto& part = entry.parts.front();
        Case c{"RAR 2.9 PPMd, 4 KiB text (shared)",
               bytes,
               {},
               entry.header.unpSize,
               entry.finalCrc,
               2000};
        c.packed.assign(bytes.begin() + static_cast<std::ptrdiff_t>(part.offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(part.offset + part.size));
        cases.push_back(std::move(c));
        return true;
    }
    return false;
}

} // namespace

int main() {
    std::vector<Case> cases;
    // libarchive 3.6's reader fails the CRC of this stream once it outgrows its 4 MiB window
    // (ours gives back the original bytes), so the entry stays below that.
    const std::string text = SourceText(3u << 20);
    const std::vector<std::uint8_t> packed = tw::test::CompressRar3Lz(text);
    cases.push_back({"RAR 2.9 LZ, 3 MiB of sources", tw::test::Rar29Archive({{"data.bin", text}}),
                     packed, text.size(), unrar::Crc32(0, text.data(), text.size()), 10});
    AddSharedCase(cases);
    const std::string modelText = SourceText(3u << 20);
    const std::vector<std::uint8_t> sevenZip = tw::test::SevenZipPpmd(modelText);
    Case model{"PPMd model alone, 3 MiB (7z)",
               std::string(sevenZip.begin(), sevenZip.end()),
               {sevenZip.begin() + tw::test::kSevenZipPackedStart, sevenZip.end()},
               modelText.size(),
               unrar::Crc32(0, modelText.data(), modelText.size()),
               3};

    std::printf("%-36s %14s %14s\n", "entry", "ours MB/s", "libarchive MB/s");
    std::vector<char> buffer(1 << 20);
    auto unpacker = unrar::MakeUnpacker(29, 4u << 20);
    for (const auto& c : cases) {
        const double ours = BestSeconds(c.runs, [&] { return DecodeOurs(*unpacker, c); });
        const double theirs = BestSeconds(c.runs, [&] { return DecodeLibarchive(c, buffer); });
        std::printf("%-36s %14.1f %14.1f\n", c.label.c_str(),
                    static_cast<double>(c.size) / ours / 1e6,
                    static_cast<double>(c.size) / theirs / 1e6);
    }
    unrar::PpmdModel ourModel;
    const double ours =
        BestSeconds(model.runs, [&] { return DecodeOurModel(ourModel, model, buffer); });
    const double theirs = BestSeconds(model.runs, [&] { return DecodeLibarchive(model, buffer); });
    std::printf("%-36s %14.1f %14.1f\n", model.label.c_str(),
                static_cast<double>(model.size) / ours / 1e6,
                static_cast<double>(model.size) / theirs / 1e6);
    return 0;
}
