// Encrypted entries of the methods libarchive reads only unencrypted (BZip2, LZMA, PPMd, XZ) and
// of those it does not read at all (Deflate64): decrypted by the library itself.
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>

namespace fs = std::filesystem;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;

namespace {

fs::path EmptyFolder(const char* name) {
    const fs::path folder = Work() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

struct Encrypted {
    const char* encryption; // 7-Zip's -mem, empty for none
    const char* method;     // 7-Zip's -mm
};

const Encrypted kArchives[] = {
    {"AES256", "BZip2"},    {"AES256", "LZMA"},      {"AES256", "PPMd"},
    {"AES256", "XZ"},       {"AES256", "Deflate64"}, {"AES128", "LZMA"},
    {"ZipCrypto", "BZip2"}, {"ZipCrypto", "PPMd"},   {"ZipCrypto", "Deflate64"},
};

std::string Text() {
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "secret line " + std::to_string(i * 7919 % 1009) + "\n";
    return text;
}

fs::path SevenZip(const Encrypted& kind) {
    const fs::path archive = Work() / (std::string(kind.encryption) + "-" + kind.method + ".zip");
    const std::string encryption =
        *kind.encryption != '\0' ? std::string(" -ppw -mem=") + kind.encryption : "";
    const std::string command = "cd '" + (Work() / "src").string() + "' && 7zz a -tzip" +
                                encryption + " -mm=" + kind.method + " '" + archive.string() +
                                "' a.txt b.txt >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return archive;
}

} // namespace

TEST(UnzipEncryptedMethods, EveryMethodDecryptsWithTheRightPasswordOnly) {
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "7zz is not installed";
    tw::test::WriteFile(Work() / "src/a.txt", Text());
    tw::test::WriteFile(Work() / "src/b.txt", "second secret");
    for (const Encrypted& kind : kArchives) {
        SCOPED_TRACE(std::string(kind.encryption) + " " + kind.method);
        const fs::path archive = SevenZip(kind);
        const fs::path destination = EmptyFolder("right");
        UnzipCall right(archive);
        right.Extract(destination);
        right.password = "pw";
        EXPECT_EQ(right.Run(), UZ_OK) << right.Output();
        EXPECT_EQ(ReadFile(destination / "a.txt"), Text());
        EXPECT_EQ(ReadFile(destination / "b.txt"), "second secret");

        const fs::path wrongDestination = EmptyFolder("wrong");
        UnzipCall wrong(archive);
        wrong.Extract(wrongDestination);
        wrong.password = "not it";
        const int result = wrong.Run();
        const std::vector<std::string> refused = {"   skipping: a.txt incorrect password",
                                                  "   skipping: b.txt incorrect password"};
        // ZipCrypto checks a password against one byte of a random header: about one wrong
        // password in 256 gets past it, and that entry then fails as damaged data instead.
        if (std::string_view(kind.encryption) == "ZipCrypto" && wrong.Pieces() != refused) {
            EXPECT_NE(result, UZ_OK);
        } else {
            EXPECT_EQ(result, UZ_PASSWORD);
            EXPECT_EQ(wrong.Pieces(), refused);
        }
        EXPECT_TRUE(fs::is_empty(wrongDestination));
    }
}

// A changed byte inside the encrypted data fails the authentication code or the CRC: the entry
// gives its error row, never a file.
TEST(UnzipEncryptedMethods, ChangedEncryptedDataGivesTheErrorRow) {
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "7zz is not installed";
    tw::test::WriteFile(Work() / "src/a.txt", Text());
    tw::test::WriteFile(Work() / "src/b.txt", "second secret");
    for (const Encrypted& kind : {kArchives[0], kArchives[6]}) {
        SCOPED_TRACE(std::string(kind.encryption) + " " + kind.method);
        std::string bytes = ReadFile(SevenZip(kind));
        bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x10);
        tw::test::WriteFile(Work() / "changed.zip", bytes);
        const fs::path destination = EmptyFolder("changed");
        UnzipCall call(Work() / "changed.zip");
        call.Extract(destination);
        call.password = "pw";
        EXPECT_EQ(call.Run(), UZ_BADDATA) << call.Output();
        EXPECT_FALSE(fs::exists(destination / "a.txt"));
        EXPECT_EQ(ReadFile(destination / "b.txt"), "second secret");
    }
}

namespace {

// ZipCrypto over `plain`, with the 12-byte header whose last byte is `check`.
std::string TraditionalEncrypt(const std::string& plain, const std::string& password,
                               unsigned char check) {
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::uint32_t keys[3] = {0x12345678, 0x23456789, 0x34567890};
    const auto update = [&](unsigned char byte) {
        keys[0] = table[(keys[0] ^ byte) & 0xFF] ^ (keys[0] >> 8);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
        keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
    };
    for (const char c : password)
        update(static_cast<unsigned char>(c));
    std::string header(11, 'h');
    header += static_cast<char>(check);
    std::string out;
    for (const char c : header + plain) {
        const std::uint32_t temp = (keys[2] | 2) & 0xFFFF;
        out += static_cast<char>(static_cast<unsigned char>(c) ^ ((temp * (temp ^ 1)) >> 8));
        update(static_cast<unsigned char>(c));
    }
    return out;
}

// An entry of `method` whose `compressed` bytes are ZipCrypto-encrypted with "pw". With flag 3 the
// check byte is the high byte of the time the fixture writer stores, 0x60.
tw::test::RawZipEntry TraditionalEntry(const std::string& name, const std::string& data,
                                       std::uint16_t method, const std::string& compressed) {
    tw::test::RawZipEntry entry{name, data};
    entry.method = method;
    entry.flags = 0x0009;
    entry.compressed = TraditionalEncrypt(compressed, "pw", 0x60);
    return entry;
}

} // namespace

// Zstd, which no archiver at hand writes encrypted: ZipCrypto over a frame of the zstd tool.
TEST(UnzipEncryptedMethods, EncryptedZstdDecrypts) {
    if (std::system("command -v zstd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zstd is not installed";
    tw::test::WriteFile(Work() / "a.txt", Text());
    const std::string command =
        "zstd -q -c '" + (Work() / "a.txt").string() + "' > '" + (Work() / "a.zst").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    tw::test::WriteFile(Work() / "zstd.zip",
                        tw::test::RawStoredZip(
                            {TraditionalEntry("a.txt", Text(), 93, ReadFile(Work() / "a.zst"))}));
    const fs::path destination = EmptyFolder("zstd");
    UnzipCall call(Work() / "zstd.zip");
    call.Extract(destination);
    call.password = "pw";
    EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
    EXPECT_EQ(ReadFile(destination / "a.txt"), Text());
}

// Once decrypted, an LZMA header asking for a gigabyte dictionary is refused, as it is in an
// unencrypted entry, instead of being handed to a decoder that would allocate it.
TEST(UnzipEncryptedMethods, AnEncryptedLzmaHeaderAskingTooMuchMemoryIsRefused) {
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "7zz is not installed";
    tw::test::WriteFile(Work() / "src/a.txt", Text());
    tw::test::WriteFile(Work() / "src/b.txt", "second secret");
    const fs::path plain = SevenZip({"", "LZMA"});
    const std::string zip = ReadFile(plain);
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    const std::size_t compressedSize = le16(18) | le16(20) << 16;
    std::string lzma = zip.substr(30 + le16(26) + le16(28), compressedSize);
    lzma[8] = 0x40; // dictionary size 0x40xxxxxx
    tw::test::WriteFile(
        Work() / "huge.zip",
        tw::test::RawStoredZip({TraditionalEntry("a.txt", Text(), 14, lzma), {"b.txt", "fine"}}));

    const fs::path destination = EmptyFolder("huge");
    UnzipCall call(Work() / "huge.zip");
    call.Extract(destination);
    call.password = "pw";
    EXPECT_EQ(call.Run(), UZ_BADDATA) << call.Output();
    EXPECT_NE(call.Output().find("LZMA dictionary is larger than allowed"), std::string::npos)
        << call.Output();
    EXPECT_FALSE(fs::exists(destination / "a.txt"));
    EXPECT_EQ(ReadFile(destination / "b.txt"), "fine");
}
