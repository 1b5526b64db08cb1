#include "support/cabinet_set_writer.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unpack_client.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unpack.h>

namespace fs = std::filesystem;
using tw::test::CabinetSetFile;
using tw::test::CabinetSetOptions;
using tw::test::HaveTools;
using tw::test::RunUnpack;
using tw::test::Shell;
using tw::test::Work;
using tw::test::WriteCabinetSet;

namespace {

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string Text(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line) + " of a text that spans cabinets\n";
    return text.substr(0, size);
}

// Files that fill three cabinets or more of 40000 bytes, stored or compressed: the large one runs
// through all of them, and blocks are cut at both ends of the middle cabinets.
std::vector<CabinetSetFile> SpanningFiles() {
    return {{"first.txt", Text(10000)},
            {"dir\\big.bin", Noise(90000, 7) + Text(20000)},
            {"empty", ""},
            {"last.txt", Text(5000)}};
}

std::string Stored(const CabinetSetFile& file) {
    std::string name = file.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void ExpectExtracted(const std::vector<CabinetSetFile>& files, const fs::path& out) {
    for (const auto& file : files)
        EXPECT_EQ(tw::test::ReadFile(out / Stored(file)), file.data) << file.name;
}

} // namespace

// Stored and MSZIP sets, and one with bytes reserved in every block, given by their first
// cabinet or by a later one: every file comes out
// whole, the file that spans all cabinets and the blocks cut between them included. A general
// cabinet tool, where installed, reads the same files from the sets.
TEST(UnpackCabinetSet, ExtractsTheWholeSet) {
    const auto files = SpanningFiles();
    for (const auto& [mszip, reserve] : {std::pair{false, 0}, {true, 0}, {false, 4}}) {
        CabinetSetOptions options;
        options.mszip = mszip;
        options.blockReserve = static_cast<std::uint8_t>(reserve);
        options.baseName = mszip ? "zip" : reserve ? "reserve" : "stored";
        const auto cabinets = WriteCabinetSet(Work(), files, options);
        ASSERT_GE(cabinets.size(), 3u) << options.baseName;
        if (HaveTools({"cabextract"})) {
            const std::string folder = "cx-" + options.baseName;
            EXPECT_TRUE(
                Shell("cabextract -q -d " + folder + " " + cabinets[0].filename().string(), Work()))
                << options.baseName;
            ExpectExtracted(files, Work() / folder);
        }
        for (const auto& given : {cabinets[0], cabinets[1]}) {
            const fs::path out = Work() / ("out-" + given.stem().string());
            fs::create_directories(out);
            const auto listed = RunUnpack(given, UNPACK_TEST);
            ASSERT_TRUE(listed.Sound()) << given << ": " << listed.endError;
            EXPECT_EQ(listed.format, std::string(mszip ? "CAB 1.3 (MSZIP)" : "CAB 1.3 (NONE)") +
                                         " / " + std::to_string(cabinets.size()) + " cabinets");
            ASSERT_EQ(listed.entries.size(), files.size());
            for (std::size_t i = 0; i < files.size(); ++i)
                EXPECT_EQ(listed.entries[i].name, Stored(files[i]));
            const auto extracted = RunUnpack(given, UNPACK_EXTRACT, out);
            ASSERT_TRUE(extracted.Sound()) << given << ": " << extracted.endError;
            ExpectExtracted(files, out);
        }
    }
}

// A set that cannot be read whole fails when it opens, or at the block that is wrong, with the
// member named: a cabinet not there (after the one given, or before it), one of another set or
// in another place, one cut short, a block bit-flipped, and a cabinet that continues a file the
// one before does not say goes on.
TEST(UnpackCabinetSet, FailsNamingTheMemberAtFault) {
    struct Case {
        const char* label;
        std::function<void(const std::vector<fs::path>&)> damage;
        unsigned openResult;
        std::string reason; // the start of UnpackLastError after the pass
        std::size_t given = 0;
    };
    const auto edit = [](const fs::path& path, std::size_t at, char value) {
        std::string bytes = tw::test::ReadFile(path);
        bytes[at] = value;
        tw::test::WriteFile(path, bytes);
    };
    const std::vector<Case> cases = {
        {"missing", [](const auto& c) { fs::remove(c[1]); }, UNPACK_EVOLUME,
         (Work() / "set/set2.cab").string()},
        {"missing before", [](const auto& c) { fs::remove(c[0]); }, UNPACK_EVOLUME,
         (Work() / "set/set1.cab").string(), 2},
        {"not going on",
         [&](const auto& c) {
             // The second file of the first cabinet, after "first.txt", loses its mark.
             const std::string bytes = tw::test::ReadFile(c[0]);
             const std::size_t files =
                 static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8;
             edit(c[0], files + 26 + 8, 0);
             edit(c[0], files + 26 + 9, 0);
         },
         UNPACK_BAD_DATA, "set2.cab: the cabinet does not continue the one before it"},
        {"other set", [&](const auto& c) { edit(c[1], 32, 0x11); }, UNPACK_BAD_DATA,
         "set2.cab is not the cabinet after set1.cab in its set"},
        {"wrong place", [&](const auto& c) { edit(c[2], 34, 5); }, UNPACK_BAD_DATA,
         "set3.cab is not the cabinet after set2.cab in its set"},
        {"cut short", [](const auto& c) { fs::resize_file(c[1], fs::file_size(c[1]) - 100); },
         UNPACK_BAD_DATA, "set2.cab: a data block lies beyond the end of the cabinet"},
        {"bit flipped",
         [&](const auto& c) {
             const std::string bytes = tw::test::ReadFile(c[1]);
             edit(c[1], bytes.size() - 3000, static_cast<char>(bytes[bytes.size() - 3000] ^ 4));
         },
         UNPACK_SUCCESS, "set2.cab: checksum error in a data block"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Work() / "set");
        fs::remove_all(Work() / "out");
        fs::create_directories(Work() / "out");
        const auto cabinets = WriteCabinetSet(Work() / "set", SpanningFiles());
        c.damage(cabinets);
        for (const int operation : {UNPACK_TEST, UNPACK_EXTRACT}) {
            const auto pass = RunUnpack(cabinets[c.given], operation, Work() / "out");
            EXPECT_FALSE(pass.Sound()) << c.label;
            EXPECT_EQ(pass.openResult, c.openResult) << c.label;
            const std::string reason = pass.entries.empty() || pass.entries.back().error.empty()
                                           ? pass.endError
                                           : pass.entries.back().error;
            EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << c.label;
            // The file whose data is wrong never lands.
            EXPECT_FALSE(fs::exists(Work() / "out/dir/big.bin")) << c.label;
        }
    }
}

// Names that climb out of the destination, in a file that spans cabinets too, are refused
// and the rest of the set is extracted.
TEST(UnpackCabinetSet, NamesLeadingOutAreRefused) {
    const fs::path out = Work() / "box/out";
    fs::create_directories(out);
    const std::vector<CabinetSetFile> files = {{"..\\..\\climb.txt", Text(30000)},
                                               {"/abs.txt", Noise(50000, 3)},
                                               {"good.txt", Text(20000)}};
    const auto cabinets = WriteCabinetSet(Work(), files);
    ASSERT_EQ(cabinets.size(), 3u);
    const auto pass = RunUnpack(cabinets[0], UNPACK_EXTRACT, out);
    ASSERT_EQ(pass.entries.size(), 3u);
    EXPECT_EQ(pass.entries[0].result, UNPACK_UNSAFE);
    EXPECT_EQ(pass.entries[1].result, UNPACK_UNSAFE);
    EXPECT_EQ(pass.entries[2].result, UNPACK_SUCCESS);
    EXPECT_EQ(pass.endResult, UNPACK_END_ARCHIVE);
    EXPECT_EQ(tw::test::ReadFile(out / "good.txt"), files[2].data);
    EXPECT_FALSE(fs::exists(Work() / "climb.txt"));
    EXPECT_FALSE(fs::exists(Work() / "box/climb.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(Work() / "box"),
                            fs::recursive_directory_iterator()),
              2);
}
