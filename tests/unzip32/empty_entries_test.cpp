/*
 * Builds archives whose entries hold no data and runs the library over them through UnzipCall,
 * first in test mode and then extracting into a fresh folder. One test checks that entries of many
 * methods, with or without compressed bytes, all come out as empty files. The other checks that an
 * empty entry still fails on a declared CRC that does not match and on a wrong password, using
 * archives made by the zip tool and, when installed, the 7zz tool.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::RawZipEntry;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

// Turns each value into one byte, keeping only its low eight bits through the char cast, so a byte
// sequence can be written as plain numbers.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

} // namespace

// An empty entry is an empty file whatever its method, also where the method stores an end
// marker or a stream header for no data at all.
TEST(UnzipEmptyEntries, EveryMethodGivesAnEmptyFile) {
    const std::string lzmaWithEndMarker =
        Bytes({0x09, 0x04, 0x05, 0x00, 0x5d, 0x00, 0x00, 0x80, 0x00, 0x00, 0x83, 0xff, 0xfb, 0xff,
               0xff, 0xc0, 0x00, 0x00, 0x00});
    const std::string emptyBzip2 =
        Bytes({'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0x00, 0x00, 0x00, 0x00});
    std::vector<RawZipEntry> entries = {
        {.name = "lzma-marker.txt", .method = 14, .flags = 0x0002, .compressed = lzmaWithEndMarker},
        {.name = "bzip2.txt", .method = 12, .compressed = emptyBzip2},
        {.name = "deflate.txt", .method = 8, .compressed = Bytes({0x03, 0x00})},
        {.name = "stored.txt"}};
    // These entries carry only a name and a method number and no compressed bytes at all, so each
    // method's decoder is handed zero input.
    for (unsigned method : {1, 2, 6, 9, 12, 14, 93, 95, 98, 77})
        entries.push_back(
            {.name = "method-" + std::to_string(method) + ".txt", .method = std::uint16_t(method)});
    WriteFile(Work() / "empty.zip", tw::test::RawStoredZip(entries));

    UnzipCall test(Work() / "empty.zip");
    test.Test();
    EXPECT_EQ(test.Run(), UZ_OK) << test.Output();
    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    UnzipCall extract(Work() / "empty.zip");
    extract.Extract(destination);
    EXPECT_EQ(extract.Run(), UZ_OK) << extract.Output();
    // Every entry, both the listed ones and the added per-method ones, must exist as a regular
    // file with no content.
    for (const auto& entry : entries) {
        EXPECT_TRUE(fs::is_regular_file(destination / entry.name)) << entry.name;
        EXPECT_EQ(ReadFile(destination / entry.name), "") << entry.name;
    }
}

// Nothing to decode is no reason to skip the checks: the CRC an empty entry declares, and its
// password.
TEST(UnzipEmptyEntries, AreStillCheckedForCrcAndPassword) {
    std::string bytes = tw::test::RawStoredZip({{.name = "e.txt", .method = 14}});
    // The CRC-32 of no data is 0; set it to 1 in the local and the central header.
    bytes[14] = 1;
    // The central header is found by its signature; in this one-entry archive the first match is
    // the only record, and offset 16 within it is its CRC field.
    bytes[bytes.find("PK\x01\x02") + 16] = 1;
    WriteFile(Work() / "crc.zip", bytes);
    UnzipCall crc(Work() / "crc.zip");
    crc.Test();
    EXPECT_EQ(crc.Run(), UZ_BADDATA) << crc.Output();

    WriteFile(Work() / "src/e.txt", "");
    const std::string source = "cd '" + (Work() / "src").string() + "' && ";
    ASSERT_EQ(std::system((source + "zip -q -P right ../zipcrypto.zip e.txt").c_str()), 0);
    // zipcrypto.zip is always tried; aes.zip joins the list only when the 7zz command succeeds, so
    // a missing tool does not fail the test.
    std::vector<std::string> archives = {"zipcrypto.zip"};
    if (std::system((source + "7zz a -tzip -pright -mem=AES256 ../aes.zip e.txt >/dev/null 2>&1")
                        .c_str()) == 0)
        archives.push_back("aes.zip");
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        UnzipCall wrong(Work() / archive);
        wrong.Test();
        wrong.password = "wrong";
        EXPECT_EQ(wrong.Run(), UZ_PASSWORD) << wrong.Output();
        const fs::path destination = Work() / (archive + "-out");
        fs::create_directories(destination);
        UnzipCall right(Work() / archive);
        right.Extract(destination);
        right.password = "right";
        EXPECT_EQ(right.Run(), UZ_OK) << right.Output();
        EXPECT_EQ(ReadFile(destination / "e.txt"), "");
    }
    // The skip comes after the loop, so the ZipCrypto checks above still count when 7zz is absent.
    if (archives.size() < 2)
        GTEST_SKIP() << "7zz is not installed: WinZip AES not tried";
}
