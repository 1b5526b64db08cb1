/*
 * Builds a ZIP of 45001 entries, with a folder at every 1000th index, one symbolic link and one
 * entry whose bytes are overwritten, then lists and extracts it through UnzipCall. Listing must
 * report every entry in index order. Extraction must offer every entry to the service callback in
 * that order, fail only the damaged one with a single warning, and still write the rest, the link
 * included.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;
using tw::test::ZipEntry;
using Kind = tw::test::ZipEntry::Kind;

namespace {

// Enough entries for libarchive to be shown the directory in three parts.
constexpr int kEntries = 45001;
// Index 30000 would otherwise be folder d30/. Here it becomes a link to d1/f1001.txt, and kDamaged
// is the file just after it.
constexpr int kLink = 30000;
constexpr int kDamaged = 30001;

// For example, 1001 gives d1/f1001.txt and 2000 gives d2/.
std::string NameOf(int i) {
    if (i == kLink)
        return "link";
    return i % 1000 == 0 ? "d" + std::to_string(i / 1000) + "/"
                         : "d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".txt";
}

std::string DataOf(int i) {
    // The damaged entry holds 20003 bytes; every other entry holds a short line naming its index.
    return i == kDamaged ? std::string(20000, 'q') + "end" : "entry " + std::to_string(i);
}

// A large archive, one entry of which has its data overwritten.
fs::path LargeArchive() {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back({NameOf(i), i == kLink ? "d1/f1001.txt" : DataOf(i),
                           i == kLink ? Kind::Link : (i % 1000 == 0 ? Kind::Folder : Kind::File)});
    const fs::path archive = Work() / "large.zip";
    tw::test::WriteZip(archive, entries);
    std::string bytes = ReadFile(archive);
    // The first occurrence of the name is its local header, which precedes the central directory.
    // The 16 bytes starting 40 past the end of the name are set to 0xFF.
    const std::size_t local = bytes.find(NameOf(kDamaged));
    for (std::size_t i = 0; i < 16; ++i)
        bytes[local + NameOf(kDamaged).size() + 40 + i] = static_cast<char>(0xFF);
    WriteFile(archive, bytes);
    return archive;
}

} // namespace

TEST(UnzipLargeDirectory, EveryEntryComesInDirectoryOrderAndOnlyTheDamagedOneFails) {
    const fs::path archive = LargeArchive();
    UnzipCall list(archive);
    list.List();
    EXPECT_EQ(list.Run(), UZ_OK);
    ASSERT_EQ(list.listings.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(list.listings[i].name, NameOf(i)) << i;
    EXPECT_EQ(list.listings[kLink].flag, 'l');
    EXPECT_EQ(list.functions.NumMembers, static_cast<std::uint32_t>(kEntries));

    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    UnzipCall extract(archive);
    extract.Extract(destination);
    EXPECT_EQ(extract.Run(), UZ_BADDATA);
    ASSERT_EQ(extract.serviceEntries.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(extract.serviceEntries[i], NameOf(i)) << i;
    int failed = 0;
    for (const std::string& piece : extract.Pieces())
        failed += piece.find("warning:") != std::string::npos;
    // Only the damaged entry may produce a warning piece.
    EXPECT_EQ(failed, 1) << extract.Output().substr(0, 2000);
    EXPECT_FALSE(fs::exists(destination / NameOf(kDamaged)));
    EXPECT_EQ(fs::read_symlink(destination / "link"), "d1/f1001.txt");
    // 19999 and 20001 flank folder d20, and 39999 and 40001 flank d40. 44999 is the last file,
    // because 45000 is folder d45/.
    for (int i : {1, 19999, 20001, 39999, 40001, kEntries - 2})
        EXPECT_EQ(ReadFile(destination / NameOf(i)), DataOf(i)) << i;
}
