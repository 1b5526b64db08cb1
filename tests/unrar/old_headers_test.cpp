// Header forms of the early RAR versions that later archivers no longer write.
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "unrar_client.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::File;
using tw::test::MakeRar;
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

} // namespace
