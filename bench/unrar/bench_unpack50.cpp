// Decodes the same RAR 5 archives with our RAR 5 decoder and with libarchive's RAR 5 reader and
// prints the best time of several rounds for each. Both read the archive files, follow the
// volumes, decode and check each entry's CRC32. Archives: the largest shared real one (a set of
// eight volumes, decoded many times over in each round) and a larger one packed by the test
// writer's greedy packer.
#include "crc32.h"
#include "support/fixtures.h"
#include "support/rar5_stream_writer.h"
#include "support/rar_writer.h"
#include "unpack/unpacker.h"
#include "unrar/packed_entries.h"

#include <archive.h>
#include <archive_entry.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string label;
    std::vector<fs::path> volumes;
    int repeats = 1; // decodes of the whole archive per round
};

class CrcOutput : public unrar::UnpackedOutput {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        crc = unrar::Crc32(crc, data, size);
        bytes += size;
        return true;
    }
    std::uint32_t crc = 0;
    std::uint64_t bytes = 0;
};

// Bytes decoded, or 0 when an entry failed.
std::uint64_t DecodeOurs(const Case& c) {
    std::uint64_t total = 0;
    const auto entries = tw::test::ReadPackedEntries(c.volumes.front());
    if (entries.empty())
        return 0;
    const auto unpacker = unrar::MakeUnpacker(entries.front().header.unpVer, 4 << 20);
    for (const auto& entry : entries) {
        tw::test::StringInput input(entry.packed);
        CrcOutput output;
        if (unpacker->Unpack(input, output, entry.header.unpSize, entry.header.solid) !=
                unrar::UnpackResult::Ok ||
            output.crc != entry.crc)
            return 0;
        total += output.bytes;
    }
    return total;
}

std::uint64_t DecodeLibarchive(const Case& c) {
    std::vector<std::string> names;
    for (const auto& volume : c.volumes)
        names.push_back(volume.string());
    std::vector<const char*> pointers;
    for (const auto& name : names)
        pointers.push_back(name.c_str());
    pointers.push_back(nullptr);
    struct archive* reader = archive_read_new();
    archive_read_support_format_rar5(reader);
    std::uint64_t total = 0;
    if (archive_read_open_filenames(reader, pointers.data(), 1 << 16) == ARCHIVE_OK) {
        std::vector<char> buffer(1 << 16);
        struct archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            la_ssize_t got = 0;
            while ((got = archive_read_data(reader, buffer.data(), buffer.size())) > 0)
                total += static_cast<std::uint64_t>(got);
            if (got < 0) {
                total = 0;
                break;
            }
        }
    }
    archive_read_free(reader);
    return total;
}

// Best seconds per round over `rounds`, and the bytes of one round.
std::pair<double, std::uint64_t> Measure(const Case& c, int rounds,
                                         const std::function<std::uint64_t(const Case&)>& decode) {
    double best = 1e30;
    std::uint64_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t done = 0;
        for (int i = 0; i < c.repeats; ++i) {
            const std::uint64_t decoded = decode(c);
            if (decoded == 0)
                return {0, 0};
            done += decoded;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        bytes = done;
    }
    return {best, bytes};
}

// Text-like data with repeats near and far: words, and copies of earlier stretches.
std::string SampleData(std::size_t size) {
    std::mt19937 random(11);
    const std::string words[] = {"archive ", "volume ", "entry ", "header ", "window ", "data ",
                                 "filter ",  "stream ", "block ", "table ",  "code ",   "length "};
    std::string data;
    while (data.size() < size) {
        if (random() % 32 == 0 && data.size() > (1u << 20)) {
            const std::size_t back = 64 + random() % (1u << 20);
            data.append(data, data.size() - back, 16 + random() % 400);
        } else if (random() % 8 == 0) {
            data += static_cast<char>('0' + random() % 10);
        } else {
            data += words[random() % 12];
        }
    }
    data.resize(size);
    return data;
}

} // namespace

int main() {
    char base[] = "/tmp/bench-unpack50-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    const fs::path root = base;
    std::vector<Case> cases;

    const auto shared = tw::test::SharedFixtures("rar");
    if (!shared.empty()) {
        Case multi{"real set, 8 volumes, 2 files (x40)", {}, 40};
        for (int i = 1; i <= 8; ++i)
            multi.volumes.push_back(
                shared / ("read_format_rar5_multiarchive.part0" + std::to_string(i) + ".rar"));
        cases.push_back(multi);
    }

    tw::test::RarTestEntry big;
    big.name = "sample.txt";
    big.data = SampleData(64 << 20);
    big.packed = tw::test::Rar5Compress(big.data);
    tw::test::WriteFile(root / "packed.rar", tw::test::MakeRar({big}, {tw::test::RarFormat::Rar5}));
    cases.push_back({"written, 64 MiB text-like, 1 file", {root / "packed.rar"}, 1});

    std::printf("%-38s %10s %10s %12s %12s\n", "archive", "ours ms", "libarch ms", "ours MB/s",
                "libarch MB/s");
    for (const auto& c : cases) {
        const auto [ours, ourBytes] = Measure(c, 5, DecodeOurs);
        const auto [theirs, theirBytes] = Measure(c, 5, DecodeLibarchive);
        if (ourBytes == 0 || theirBytes == 0 || ourBytes != theirBytes) {
            std::printf("%-38s failed (ours %llu bytes, libarchive %llu bytes)\n", c.label.c_str(),
                        static_cast<unsigned long long>(ourBytes),
                        static_cast<unsigned long long>(theirBytes));
            continue;
        }
        std::printf("%-38s %10.1f %10.1f %12.1f %12.1f\n", c.label.c_str(), ours * 1000,
                    theirs * 1000, static_cast<double>(ourBytes) / ours / 1e6,
                    static_cast<double>(theirBytes) / theirs / 1e6);
    }
    fs::remove_all(root);
    return 0;
}
