#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tw::test::OpenFilesIn;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;
using tw::test::ZipEntry;
using tw::test::ZipWriteOptions;
using Kind = tw::test::ZipEntry::Kind;

namespace {

// Entries small enough for memory and one for a nameless file.
const std::vector<ZipEntry> kTree = {
    {"docs/", "", Kind::Folder},           {"docs/a.txt", "alpha\n"}, {"docs/b.txt", "beta\n"},
    {"big.bin", std::string(300000, 'x')}, {"empty.txt", ""},         {"skip/me.txt", "excluded\n"},
};

// Staging on with the given budgets (empty: the defaults), off when `on` is false.
void UseStaging(bool on, const char* memory = nullptr, const char* files = nullptr) {
    tw::test::SetEnvironment("UNZIP32_STAGING_MEMORY", memory);
    tw::test::SetEnvironment("UNZIP32_STAGING_FILES", files);
    Wiz_SetStaging(on ? 1 : 0);
}

std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files[fs::relative(item.path(), folder).string()] =
            item.is_regular_file() ? ReadFile(item.path()) : "<folder>";
    return files;
}

struct Outcome {
    int testResult, extractResult;
    std::vector<std::string> testPieces, extractPieces;
    std::map<std::string, std::string> files;
};

// A test call and then an extract call into a fresh folder, as the engine makes them; after a
// list call, as the engine recognises an archive, when `listed`.
Outcome TestThenExtract(const fs::path& archive, const std::string& name, bool overwrite,
                        bool existing, bool listed = false) {
    const fs::path out = Work() / name;
    fs::create_directories(out / "docs");
    if (existing)
        WriteFile(out / "docs/a.txt", "old\n");
    Outcome outcome{};
    if (listed) {
        UnzipCall list(archive);
        list.List();
        EXPECT_EQ(list.Run(), UZ_OK);
    }
    UnzipCall test(archive);
    test.Test(out);
    test.password = "secret";
    outcome.testResult = test.Run();
    outcome.testPieces = test.Pieces();
    UnzipCall extract(archive);
    extract.Extract(out);
    extract.options.alwaysOverwrite = overwrite ? 1 : 0;
    extract.exclude = {"skip/"};
    extract.password = "secret";
    outcome.extractResult = extract.Run();
    outcome.extractPieces = extract.Pieces();
    outcome.files = FilesUnder(out);
    return outcome;
}

class UnzipStaging : public ::testing::Test {
protected:
    void TearDown() override { UseStaging(false); }
};

} // namespace

// Kept data, budgets spent at once and no staging at all give the same rows and the same files;
// so does a list call before, whose walk the test and the extraction go over instead of the
// headers, handing an entry only the reader can decode (encrypted Deflate) back to the reader.
TEST_F(UnzipStaging, KeptOrDecodedAgainTheRunIsTheSame) {
    tw::test::WriteZip(Work() / "deflated.zip", kTree);
    tw::test::WriteZip(Work() / "stored.zip", kTree, ZipWriteOptions::Stored());
    tw::test::WriteZip(Work() / "encrypted.zip", kTree,
                       ZipWriteOptions::Encrypted("traditional", "secret"));
    const fs::path source = Work() / "mixed";
    fs::create_directories(source / "docs");
    WriteFile(source / "docs/a.txt", "alpha\n");
    WriteFile(source / "docs/b.txt", "beta\n");
    WriteFile(source / "big.bin", std::string(300000, 'x'));
    const std::string in = "cd '" + source.string() + "' && zip -q ";
    ASSERT_EQ(std::system((in + "../mixed.zip docs/a.txt && " + in +
                           "-P secret ../mixed.zip docs/b.txt && " + in + "../mixed.zip big.bin")
                              .c_str()),
              0);
    struct Budget {
        const char* label;
        bool on;
        const char* memory;
        const char* files;
        bool listed;
    };
    const Budget budgets[] = {{"defaults", true, nullptr, nullptr, false},
                              {"tiny", true, "8", "1", false},
                              {"files only", true, "0", nullptr, false},
                              {"listed first", true, nullptr, nullptr, true},
                              {"listed first, tiny", true, "8", "1", true},
                              {"listed first, none kept", false, nullptr, nullptr, true}};
    int run = 0;
    for (const char* archive : {"deflated.zip", "stored.zip", "encrypted.zip", "mixed.zip"})
        for (const bool overwrite : {false, true})
            for (const bool existing : {false, true}) {
                SCOPED_TRACE(std::string(archive) + (overwrite ? " overwrite" : " keep") +
                             (existing ? " existing" : ""));
                UseStaging(false);
                const Outcome reference = TestThenExtract(
                    Work() / archive, "ref" + std::to_string(run++), overwrite, existing);
                EXPECT_EQ(reference.testResult, UZ_OK);
                EXPECT_EQ(reference.files.count("skip/me.txt"), 0U);
                for (const Budget& budget : budgets) {
                    SCOPED_TRACE(budget.label);
                    UseStaging(budget.on, budget.memory, budget.files);
                    const Outcome staged =
                        TestThenExtract(Work() / archive, "run" + std::to_string(run++), overwrite,
                                        existing, budget.listed);
                    EXPECT_EQ(staged.testResult, reference.testResult);
                    EXPECT_EQ(staged.testPieces, reference.testPieces);
                    EXPECT_EQ(staged.extractResult, reference.extractResult);
                    EXPECT_EQ(staged.extractPieces, reference.extractPieces);
                    EXPECT_EQ(staged.files, reference.files);
                }
            }
}

// What a test keeps stays out of sight and within its open-file budget, and goes with a test
// that fails, with a stopped extraction and with any other call.
TEST_F(UnzipStaging, KeptDataNeverShowsAndGoesWhenNotExtracted) {
    std::vector<ZipEntry> many;
    for (int i = 0; i < 10; ++i)
        many.push_back({"f" + std::to_string(i) + ".bin", std::string(100000, char('a' + i))});
    const fs::path good = Work() / "good.zip";
    tw::test::WriteZip(good, many, ZipWriteOptions::Stored());
    // The last entry's data damaged: its CRC fails after nine entries were kept.
    std::string bytes = ReadFile(good);
    bytes[bytes.find(std::string(1000, 'j')) + 10] = 'J';
    const fs::path bad = Work() / "bad.zip";
    WriteFile(bad, bytes);
    const fs::path out = Work() / "out";
    fs::create_directories(out);
    UseStaging(true, "0", "3");

    UnzipCall test(good);
    test.Test(out);
    ASSERT_EQ(test.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(out), 3);
    EXPECT_TRUE(fs::is_empty(out));

    UnzipCall failing(bad);
    failing.Test(out);
    EXPECT_EQ(failing.Run(), UZ_BADDATA);
    EXPECT_EQ(OpenFilesIn(out), 0);
    EXPECT_TRUE(fs::is_empty(out));

    ASSERT_EQ(test.Run(), UZ_OK);
    UnzipCall stopped(good);
    stopped.Extract(out);
    stopped.stopAtCall = 0;
    EXPECT_EQ(stopped.Run(), UZ_STOPPED);
    EXPECT_EQ(OpenFilesIn(out), 0);
    EXPECT_TRUE(fs::is_empty(out));

    ASSERT_EQ(test.Run(), UZ_OK);
    UnzipCall listing(good);
    listing.List();
    EXPECT_EQ(listing.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(out), 0);

    ASSERT_EQ(test.Run(), UZ_OK);
    UnzipCall extract(good);
    extract.Extract(out);
    EXPECT_EQ(extract.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(out), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ReadFile(out / ("f" + std::to_string(i) + ".bin")),
                  std::string(100000, char('a' + i)));
}

// Between calls nothing holds the archive open, whatever is kept of it: a run that ends after
// any call leaves its medium free to be unmounted.
TEST_F(UnzipStaging, NoCallLeavesTheArchiveOpen) {
    const fs::path folder = Work() / "medium";
    fs::create_directories(folder);
    tw::test::WriteZip(folder / "a.zip", kTree);
    const fs::path out = Work() / "out";
    fs::create_directories(out);
    UseStaging(true);
    UnzipCall list(folder / "a.zip");
    list.List();
    ASSERT_EQ(list.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(folder), 0);
    UnzipCall test(folder / "a.zip");
    test.Test(out);
    ASSERT_EQ(test.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(folder), 0);
    UnzipCall extract(folder / "a.zip");
    extract.Extract(out);
    ASSERT_EQ(extract.Run(), UZ_OK);
    EXPECT_EQ(OpenFilesIn(folder), 0);
    EXPECT_EQ(ReadFile(out / "big.bin"), std::string(300000, 'x'));
}

// An entry with runs of zeros reads back the same, with holes where whole blocks of zeros were,
// whichever way it reaches its name: kept in a nameless file or in memory, decoded again past
// the budgets, with nothing kept, over a longer file. Damaged, it gives the same rows every way
// and leaves nothing of itself.
TEST_F(UnzipStaging, ZeroRunsBecomeHolesWhicheverWayAnEntryIsWritten) {
    std::uint32_t state = 11;
    const auto data = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(((state = state * 1103515245u + 12345u) >> 24) | 1);
        return bytes;
    };
    constexpr std::size_t kKiB = 1024;
    const std::string sparse = data(64 * kKiB) + std::string(512 * kKiB, '\0') + data(64 * kKiB) +
                               std::string(192 * kKiB, '\0');
    const std::string small = data(4 * kKiB) + std::string(48 * kKiB, '\0') + data(4 * kKiB);
    const fs::path good = Work() / "zeros.zip";
    tw::test::WriteZip(good, {{"sparse.bin", sparse}, {"small.bin", small}});
    std::string bytes = ReadFile(good);
    const auto le16 = [&](std::size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                           << 8;
    };
    bytes[30 + le16(26) + le16(28) + 2000] ^= 0x55;
    const fs::path damaged = Work() / "damaged.zip";
    WriteFile(damaged, bytes);

    struct Way {
        const char* label;
        bool on;
        const char* memory;
        const char* files;
    };
    const Way ways[] = {{"kept", true, nullptr, nullptr},
                        {"decoded again", true, "0", "0"},
                        {"nothing kept", false, nullptr, nullptr}};
    std::vector<std::string> damagedRows;
    int run = 0;
    for (const Way& way : ways)
        for (const bool overLonger : {false, true}) {
            SCOPED_TRACE(std::string(way.label) + (overLonger ? ", over a longer file" : ""));
            UseStaging(way.on, way.memory, way.files);
            const fs::path out = Work() / ("out" + std::to_string(run++));
            const std::string longer(1 << 20, 'x');
            if (overLonger) {
                WriteFile(out / "sparse.bin", longer);
                WriteFile(out / "small.bin", longer);
            }
            fs::create_directories(out);
            for (const fs::path& archive : {damaged, good}) {
                UnzipCall test(archive);
                test.Test(out);
                const int tested = test.Run();
                UnzipCall extract(archive);
                extract.Extract(out);
                extract.options.alwaysOverwrite = 1;
                extract.Run();
                if (archive == good) {
                    EXPECT_EQ(tested, UZ_OK);
                    continue;
                }
                EXPECT_EQ(tested, UZ_BADDATA);
                std::vector<std::string> rows = test.Pieces();
                rows.insert(rows.end(), extract.Pieces().begin(), extract.Pieces().end());
                if (damagedRows.empty())
                    damagedRows = rows;
                EXPECT_EQ(rows, damagedRows);
                EXPECT_EQ(fs::exists(out / "sparse.bin") ? ReadFile(out / "sparse.bin") : "",
                          overLonger ? longer : "");
                EXPECT_EQ(OpenFilesIn(out), 0);
            }
            EXPECT_EQ(ReadFile(out / "sparse.bin"), sparse);
            EXPECT_EQ(ReadFile(out / "small.bin"), small);
            const std::size_t block = tw::test::HoleBlockSize(out);
            if (block == 0 || (64 * kKiB) % block != 0)
                continue;
            EXPECT_GE(tw::test::DataFrom(out / "sparse.bin", 64 * kKiB), 576 * kKiB);
            EXPECT_EQ(tw::test::DataFrom(out / "sparse.bin", 576 * kKiB), 576 * kKiB);
            EXPECT_EQ(tw::test::DataFrom(out / "sparse.bin", 640 * kKiB), sparse.size());
            EXPECT_GE(tw::test::DataFrom(out / "small.bin", 4 * kKiB), 52 * kKiB);
        }
}
