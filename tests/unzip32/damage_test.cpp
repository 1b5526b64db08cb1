#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using tw::test::ExtractedTree;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;
using tw::test::ZipEntry;

namespace {

std::string Text(std::size_t lines) {
    std::string t;
    for (std::size_t i = 0; i < lines; ++i)
        t += "row " + std::to_string(i * 7919 % 1000) + "\n";
    return t;
}

// Where the data of the first entry starts, read from its local header.
std::size_t FirstDataOffset(const std::string& zip) {
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    return 30 + le16(26) + le16(28);
}

} // namespace

TEST(UnzipDamage, BadCrcIsReportedAndTheDamagedFileIsNotKept) {
    tw::test::WriteZip(Work() / "good.zip", {{"a.txt", "alpha"}, {"b.txt", "beta"}},
                       tw::test::ZipWriteOptions::Stored());
    std::string bytes = ReadFile(Work() / "good.zip");
    bytes[bytes.find("alpha")] = 'A';
    WriteFile(Work() / "crc.zip", bytes);

    UnzipCall test(Work() / "crc.zip");
    test.Test();
    EXPECT_EQ(test.Run(), UZ_BADDATA);
    // CRC-32 of "Alpha" and of "alpha".
    EXPECT_EQ(
        test.Pieces(),
        (std::vector<std::string>{
            "    testing: a.txt", "   bad CRC 1121166e (should be d0e0396a)", "    testing: b.txt",
            "   OK", "At least one error was detected in " + (Work() / "crc.zip").string() + "."}));

    const fs::path destination = Work() / "out";
    WriteFile(destination / "a.txt", "precious");
    UnzipCall extract(Work() / "crc.zip");
    extract.Extract(destination);
    extract.options.alwaysOverwrite = 1;
    EXPECT_EQ(extract.Run(), UZ_BADDATA);
    EXPECT_EQ(ReadFile(destination / "a.txt"), "precious");
    EXPECT_EQ(ReadFile(destination / "b.txt"), "beta");
}

TEST(UnzipDamage, ABrokenStreamSpoilsOnlyItsOwnEntry) {
    tw::test::WriteZip(Work() / "good.zip", {{"a.txt", Text(20000)}, {"b.txt", Text(3000)}});
    std::string bytes = ReadFile(Work() / "good.zip");
    const std::size_t data = FirstDataOffset(bytes);
    for (std::size_t i = 0; i < 64; ++i)
        bytes[data + 100 + i] = static_cast<char>(0xFF);
    WriteFile(Work() / "broken.zip", bytes);

    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    UnzipCall call(Work() / "broken.zip");
    call.Extract(destination);
    EXPECT_EQ(call.Run(), UZ_BADDATA);
    // The damaged entry gets its error row and no row of success.
    ASSERT_EQ(call.Pieces().size(), 2u) << call.Output();
    EXPECT_EQ(call.Pieces()[0].rfind("  warning: a.txt not extracted: ", 0), 0u)
        << call.Pieces()[0];
    EXPECT_EQ(call.Pieces()[1], "  inflating: b.txt");
    EXPECT_FALSE(fs::exists(destination / "a.txt"));
    EXPECT_EQ(ReadFile(destination / "b.txt"), Text(3000));
}

// Every cut and every flipped byte of a small archive gives a known result, nothing is ever
// written outside the destination, and an archive that passes its test extracts exactly what
// the intact one does (the program extracts only after a good test).
TEST(UnzipDamage, TruncatedAndBitFlippedArchivesGiveResultCodes) {
    tw::test::WriteZip(
        Work() / "good.zip",
        {{"d/", "", ZipEntry::Kind::Folder}, {"d/a.txt", Text(300)}, {"b.txt", "b"}});
    const std::string good = ReadFile(Work() / "good.zip");
    const std::set<int> known = {UZ_OK,       UZ_SKIPPED, UZ_BADDATA,     UZ_BADSTRUCTURE,
                                 UZ_PASSWORD, UZ_NOTZIP,  UZ_WRITEFAILED, UZ_MEMORY};
    const fs::path box = Work() / "box";
    fs::create_directories(Work() / "intact");
    UnzipCall intactCall(Work() / "good.zip");
    intactCall.Extract(Work() / "intact");
    ASSERT_EQ(intactCall.Run(), UZ_OK);
    const auto intact = ExtractedTree(Work() / "intact");
    std::vector<std::string> variants;
    for (std::size_t cut = 0; cut < good.size(); cut += 7)
        variants.push_back(good.substr(0, cut));
    for (std::size_t at = 0; at < good.size(); at += 3) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        variants.push_back(flipped);
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        WriteFile(Work() / "damaged.zip", variants[i]);
        fs::remove_all(box);
        fs::create_directories(box / "out");
        int tested = UZ_OK;
        for (int mode = 0; mode < 3; ++mode) {
            UnzipCall call(Work() / "damaged.zip");
            if (mode == 0)
                call.List();
            else if (mode == 1)
                call.Test();
            else
                call.Extract(box / "out");
            call.options.alwaysOverwrite = 1;
            const int result = call.Run();
            EXPECT_TRUE(known.count(result)) << call.Output();
            if (mode == 1)
                tested = result;
        }
        for (const auto& item : fs::directory_iterator(box))
            EXPECT_EQ(item.path().filename(), "out");
        if (tested == UZ_OK)
            EXPECT_EQ(ExtractedTree(box / "out"), intact);
    }
    const auto truncated = good.substr(0, good.size() / 2);
    WriteFile(Work() / "half.zip", truncated);
    UnzipCall call(Work() / "half.zip");
    call.Test();
    EXPECT_EQ(call.Run(), UZ_NOTZIP);
    EXPECT_EQ(call.Pieces(),
              std::vector<std::string>{"  End-of-central-directory signature not found."});
}

TEST(UnzipDamage, AnEntryDeclaringAHugeDictionaryIsRefusedBeforeDecoding) {
    WriteFile(Work() / "src/c.txt", Text(2000));
    ASSERT_EQ(std::system(("cd '" + (Work() / "src").string() +
                           "' && 7zz a -tzip -mm=LZMA ../lzma.zip c.txt >/dev/null")
                              .c_str()),
              0);
    std::string bytes = ReadFile(Work() / "lzma.zip");
    const std::size_t properties = FirstDataOffset(bytes) + 4;
    bytes.replace(properties + 1, 4, "\xff\xff\xff\xff");
    WriteFile(Work() / "huge.zip", bytes);
    UnzipCall call(Work() / "huge.zip");
    call.Test();
    EXPECT_EQ(call.Run(), UZ_MEMORY);
    EXPECT_EQ(call.Pieces().front(), "   skipping: c.txt needs more memory than allowed");
}

// The local header's extra block is damaged while the central directory is whole: the entries
// are read as the directory describes them, and their CRCs are still checked.
TEST(UnzipDamage, ADamagedLocalExtraFieldIsReadAsTheCentralDirectorySays) {
    tw::test::WriteZip(Work() / "good.zip", {{"a.txt", Text(300)}, {"b.txt", "beta"}});
    const std::string good = ReadFile(Work() / "good.zip");
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(good[at]) |
                                        static_cast<unsigned char>(good[at + 1]) << 8);
    };
    const std::size_t extra = 30 + le16(26);
    const std::size_t fieldSize = le16(extra + 2);
    ASSERT_GE(fieldSize, 4u) << "the writer's first local field is its time field";
    const auto put16 = [](std::string& bytes, std::size_t at, unsigned value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    fs::create_directories(Work() / "intact");
    UnzipCall intactCall(Work() / "good.zip");
    intactCall.Extract(Work() / "intact");
    ASSERT_EQ(intactCall.Run(), UZ_OK);

    std::string overflow = good;
    put16(overflow, extra + 2, 0xFFFF);
    std::string emptyTime = good;
    put16(emptyTime, extra + 2, 0);
    put16(emptyTime, extra + 4, 0x4242);
    put16(emptyTime, extra + 6, static_cast<unsigned>(fieldSize - 4));
    std::string shortZip64 = good;
    put16(shortZip64, extra, 0x0001);
    shortZip64.replace(18, 8, 8, '\xff');
    std::string badData = overflow;
    badData[extra + le16(28) + 10] ^= 0x55;
    const struct {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {{"field past the block", overflow, UZ_OK},
                 {"time field without flags", emptyTime, UZ_OK},
                 {"ZIP64 field without the sizes", shortZip64, UZ_OK},
                 {"and damaged data", badData, UZ_BADDATA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Work() / "local.zip", c.bytes);
        UnzipCall test(Work() / "local.zip");
        test.Test();
        EXPECT_EQ(test.Run(), c.result) << test.Output();
        const fs::path destination = Work() / "out";
        fs::remove_all(destination);
        fs::create_directories(destination);
        UnzipCall extract(Work() / "local.zip");
        extract.Extract(destination);
        EXPECT_EQ(extract.Run(), c.result) << extract.Output();
        if (c.result == UZ_OK) {
            EXPECT_EQ(ExtractedTree(destination), ExtractedTree(Work() / "intact"));
        } else {
            EXPECT_FALSE(fs::exists(destination / "a.txt"));
            EXPECT_EQ(ReadFile(destination / "b.txt"), "beta");
        }
    }
}
