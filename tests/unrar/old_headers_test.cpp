// Header forms of the early RAR versions that later archivers no longer write.
#include "packed_entries.h"
#include "support/fixtures.h"
#include "support/rar14_writer.h"
#include "support/rar_writer.h"
#include "support/temp_home.h"
#include "unrar_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::File;
using tw::test::MakeRar;
using tw::test::MakeRar14;
using tw::test::PutRar16;
using tw::test::PutRar32;
using tw::test::RarFormat;
using tw::test::RarTestEntry;
using tw::test::RunArchive;
using tw::test::Write;

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// RAR 2.0's Unix owner sub-block: its header fields, the owner and group names as its data,
// and a CRC over both.
std::string UnixOwnerSubBlock(const std::string& owner, const std::string& group) {
    std::string rest;
    rest += '\x77';
    PutRar16(rest, 0x8000);
    PutRar16(rest, 7 + 4 + 2 + 1 + 2 + 2);
    PutRar32(rest, static_cast<std::uint32_t>(owner.size() + group.size()));
    PutRar16(rest, 0x0101);
    rest += '\0';
    PutRar16(rest, static_cast<std::uint32_t>(owner.size()));
    PutRar16(rest, static_cast<std::uint32_t>(group.size()));
    rest += owner + group;
    std::string block;
    PutRar16(block, tw::test::RarCrc32(rest) & 0xFFFF);
    return block + rest;
}

TEST(UnrarOldHeaders, Rar20UnixOwnerSubBlocksArePassedOver) {
    std::vector<RarTestEntry> entries = {File("owned.txt", "owner kept"), File("next.txt", "next")};
    for (auto& entry : entries) {
        entry.unpVer = 20;
        entry.unixHost = true;
    }
    std::string archive = MakeRar(entries, {RarFormat::Rar4});
    // Behind the first entry's data, as the archiver put it.
    constexpr std::size_t kFirstFile = 7 + 13;
    const std::size_t headerSize = static_cast<unsigned char>(archive[kFirstFile + 5]) |
                                   (static_cast<unsigned char>(archive[kFirstFile + 6]) << 8);
    archive.insert(kFirstFile + headerSize + Get32(archive, kFirstFile + 7),
                   UnixOwnerSubBlock("root", "root"));

    const auto path = Write("owner.rar", archive);
    const auto dest = Destination();
    for (const int operation : {RAR_TEST, RAR_EXTRACT}) {
        SCOPED_TRACE(operation);
        const auto result = RunArchive(path, {RAR_OM_EXTRACT, operation, dest});
        EXPECT_EQ(result.openResult, 0u);
        EXPECT_EQ(tw::test::Names(result), (std::vector<std::string>{"owned.txt", "next.txt"}));
        for (const auto& entry : result.entries)
            EXPECT_EQ(entry.processResult, 0) << entry.name;
        EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
    }
    EXPECT_EQ(tw::test::ReadFile(dest / "owned.txt"), "owner kept");
    EXPECT_EQ(tw::test::ReadFile(dest / "next.txt"), "next");
}

// RAR 1.3/1.4: listed with their own header fields, tested and extracted; encrypted entries
// open with the right password only; a wrong checksum is damage.
TEST(UnrarOldHeaders, Rar14ArchivesAreListedTestedAndExtracted) {
    std::vector<RarTestEntry> entries = {File("docs", ""), File("docs/read.me", "first file"),
                                         File("secret.txt", "sealed text", true),
                                         File("empty.txt", ""), File("bad.txt", "checked")};
    entries[0].folder = true;
    entries[4].wrongCrc = true;
    entries[1].mtime = 700000000; // 1992
    const auto archive = Write("old.rar", MakeRar14(entries, {false, "secret"}));

    const auto listed = RunArchive(archive, {RAR_OM_LIST});
    ASSERT_EQ(listed.openResult, 0u);
    EXPECT_EQ(
        tw::test::Names(listed),
        (std::vector<std::string>{"docs", "docs/read.me", "secret.txt", "empty.txt", "bad.txt"}));
    EXPECT_EQ(listed.endResult, ERAR_END_ARCHIVE);
    EXPECT_EQ(listed.entries[0].attributes & 0x10, 0x10u);
    EXPECT_EQ(listed.entries[1].hostOs, static_cast<unsigned>(RAR_HOST_MSDOS));
    EXPECT_EQ(listed.entries[1].unpSize, 10u);
    EXPECT_EQ(listed.entries[2].flags & RHDF_ENCRYPTED, static_cast<unsigned>(RHDF_ENCRYPTED));

    const auto dest = Destination();
    for (const int operation : {RAR_TEST, RAR_EXTRACT}) {
        SCOPED_TRACE(operation);
        const auto result = RunArchive(archive, {RAR_OM_EXTRACT, operation, dest, "secret"});
        ASSERT_EQ(result.entries.size(), entries.size());
        for (std::size_t i = 0; i + 1 < entries.size(); ++i)
            EXPECT_EQ(result.entries[i].processResult, 0) << entries[i].name;
        EXPECT_EQ(result.entries.back().processResult, ERAR_BAD_DATA);
    }
    EXPECT_EQ(tw::test::ReadFile(dest / "docs/read.me"), "first file");
    EXPECT_EQ(tw::test::ReadFile(dest / "secret.txt"), "sealed text");
    EXPECT_EQ(tw::test::ReadFile(dest / "empty.txt"), "");
    EXPECT_FALSE(fs::exists(dest / "bad.txt"));
    struct stat info {};
    ASSERT_EQ(stat((dest / "docs/read.me").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 700000000);

    for (const char* password : {"wrong", ""}) {
        const auto result = RunArchive(archive, {RAR_OM_EXTRACT, RAR_TEST, {}, password});
        ASSERT_EQ(result.entries.size(), entries.size());
        EXPECT_EQ(result.entries[2].processResult, ERAR_BAD_PASSWORD) << password;
    }
}

// A RAR 1.5 stream from a real archive, wrapped as a RAR 1.4 entry: the older format's
// compression is the same.
TEST(UnrarOldHeaders, Rar14CompressedEntriesUnpackAsRar15) {
    TW_REQUIRE_SHARED_FIXTURES(dir, "rar");
    const auto packed = tw::test::ReadPackedEntries(dir / "rar15-comment.rar");
    ASSERT_FALSE(packed.empty());
    ASSERT_EQ(packed[0].header.unpVer, 15u);
    const auto dest = Destination("rar15");
    RunArchive(dir / "rar15-comment.rar", {RAR_OM_EXTRACT, RAR_EXTRACT, dest});
    auto entry = File("packed.txt", tw::test::ReadFile(dest / packed[0].header.name));
    entry.packed = packed[0].packed;
    ASSERT_EQ(tw::test::RarCrc32(entry.data), packed[0].crc);

    const auto out = Destination();
    const auto result = RunArchive(Write("packed14.rar", MakeRar14({entry, File("b", "b")})),
                                   {RAR_OM_EXTRACT, RAR_EXTRACT, out});
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].processResult, 0);
    EXPECT_EQ(tw::test::ReadFile(out / "packed.txt"), entry.data);
    EXPECT_EQ(tw::test::ReadFile(out / "b"), "b");
}

TEST(UnrarOldHeaders, Rar14VolumeSetsAreFollowed) {
    const std::string data = "spread over three volumes of the old format";
    const auto volumes = tw::test::WriteRar14Volumes(
        tw::test::CurrentHome().work, "set", {File("a.txt", "a"), File("long.txt", data)}, 20);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[2].filename(), "set.r01");
    const auto dest = Destination();
    const auto result = RunArchive(volumes[0], {RAR_OM_EXTRACT, RAR_EXTRACT, dest});
    EXPECT_EQ(tw::test::Names(result), (std::vector<std::string>{"a.txt", "long.txt"}));
    for (const auto& entry : result.entries)
        EXPECT_EQ(entry.processResult, 0) << entry.name;
    EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
    EXPECT_EQ(tw::test::ReadFile(dest / "long.txt"), data);
}

} // namespace
