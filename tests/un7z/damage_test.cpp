/*
 * Packs one sample tree into 7z archives of several kinds, then truncates and bit-flips copies of
 * each and runs the library's test and extraction over every damaged copy. Each copy sits alone in
 * a freshly built cage folder. The checks can then compare each extracted file with its source,
 * byte for byte, and confirm that nothing appeared in the cage beside the destination.
 */
#include "support/fixtures.h"
#include "support/sevenzip_tool.h"
#include "support/temp_home.h"
#include "un7z_client.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::Run7z;

namespace {

// Truncated and bit-flipped archives: each gives its error codes, and whatever one leaves in
// the destination is exactly what the intact archive holds. Nothing appears beside it.
TEST(Un7zDamage, DamagedArchivesNeverGiveWrongDataOrWriteOutside) {
    const fs::path work = tw::test::CurrentHome().work;
    const fs::path src = work / "src";
    tw::test::WriteSampleTree(src);
    struct Kind {
        const char* name;
        const char* switches;
    };
    const Kind kinds[] = {
        {"solid lzma2", "-m0=lzma2"}, {"copy, plain header", "-m0=copy -mhc=off"},
        {"bcj2", "-mf=BCJ2"},         {"ppmd", "-m0=ppmd:mem=16"},
        {"riscv", "-mf=RISCV"},       {"encrypted headers", "-pSecret -mhe=on"},
    };
    for (const auto& kind : kinds) {
        // Archives with the RISCV filter are built only when the installed 7z tool offers that
        // method, so a missing method skips the kind instead of failing Make7z.
        if (std::string(kind.switches).find("RISCV") != std::string::npos &&
            !tw::test::SevenZipHasMethod("RISCV"))
            continue;
        const fs::path intact = work / (std::string(kind.name) + ".7z");
        ASSERT_TRUE(tw::test::Make7z(intact, src, kind.switches));
        const std::string bytes = tw::test::ReadFile(intact);
        std::vector<std::pair<std::string, std::string>> variants;
        for (const std::size_t size : {std::size_t{0}, std::size_t{12}, std::size_t{32},
                                       std::size_t{100}, bytes.size() / 2, bytes.size() - 1})
            variants.emplace_back("cut at " + std::to_string(size), bytes.substr(0, size));
        // About forty flips spread evenly: the step is a fortieth of the size plus one, and the
        // bit cycles with the offset. In a 4000-byte archive that flips bit 0 at 0, bit 5 at 101
        // and bit 2 at 202.
        for (std::size_t at = 0; at < bytes.size(); at += bytes.size() / 40 + 1) {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
            variants.emplace_back("bit flipped at " + std::to_string(at), flipped);
        }
        // The header's last bytes, which hold the names and times.
        for (std::size_t back = 1; back < 40 && back < bytes.size(); back += 5) {
            std::string flipped = bytes;
            // Offsets 1, 6, 11 up to 36 from the end, each flipping bit 4.
            flipped[bytes.size() - back] ^= 0x10;
            variants.emplace_back("header byte flipped " + std::to_string(back) + " from the end",
                                  flipped);
        }
        for (const auto& [what, damaged] : variants) {
            const fs::path cage = work / "cage";
            const fs::path out = cage / "out";
            fs::remove_all(cage);
            fs::create_directories(out);
            tw::test::WriteFile(cage / "damaged.7z", damaged);
            // The test pass gets the same password; its results are not checked, the run only has
            // to complete.
            Run7z(cage / "damaged.7z", UN7Z_TEST, {}, "Secret");
            const auto run = Run7z(cage / "damaged.7z", UN7Z_EXTRACT, out, "Secret");
            const std::string label = std::string(kind.name) + ", " + what;
            // Reported successes are compared only where both the written path and the source path
            // are regular files, since a damaged name may match nothing in the source.
            for (const auto& entry : run.entries) {
                const fs::path made = out / entry.name;
                if (entry.processResult == UN7Z_SUCCESS && fs::is_regular_file(made) &&
                    fs::is_regular_file(src / entry.name)) {
                    EXPECT_EQ(tw::test::ReadFile(made), tw::test::ReadFile(src / entry.name))
                        << label << ": " << entry.name;
                }
            }
            // This walk ignores what the library reported: any regular file present, even one left
            // by a failed entry, must equal its source; links are not read.
            for (const auto& item : fs::recursive_directory_iterator(out)) {
                const fs::path name = fs::relative(item.path(), out);
                if (item.is_regular_file() && !item.is_symlink()) {
                    EXPECT_EQ(tw::test::ReadFile(item.path()), tw::test::ReadFile(src / name))
                        << label << ": " << name;
                }
            }
            std::vector<std::string> beside;
            for (const auto& item : fs::directory_iterator(cage))
                beside.push_back(item.path().filename().string());
            std::sort(beside.begin(), beside.end());
            // The sorted listing must be exactly these two names, so nothing was written beside or
            // above out.
            EXPECT_EQ(beside, (std::vector<std::string>{"damaged.7z", "out"})) << label;
        }
    }
}

} // namespace
