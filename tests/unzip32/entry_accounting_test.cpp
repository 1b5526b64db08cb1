/*
 * Crafts archives with hand-patched headers and checks how the library accounts for each entry:
 * the rows printed per entry, the result code, and which files appear. The cases cover Unix
 * attributes that name no regular file, central records with no local data of their own, a
 * directory declared empty, a name whose flags differ between its two headers, and names spelled
 * in different bytes. The archives come from RawStoredZip, and the byte offsets below assume its
 * layout: a 30-byte local header, the name, the stored data, then 46-byte central records plus
 * names, and a 22-byte end record.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::RawStoredZip;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

// Writes value little-endian as two bytes, the order every ZIP header field uses; any bits above
// 16 are dropped by the char casts.
void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Puts the low half first at at and the high half at at + 2, so 0x00010002 becomes the bytes 02 00
// 01 00.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

} // namespace

// Unix attributes may name a device, a socket, a pipe, a type that does not exist or none at
// all: whatever they say, the entry is a file whose data is written and checked.
TEST(UnzipEntryTypes, AnEntryThatIsNoFolderNorLinkIsAFileWhoseDataIsChecked) {
    // The high 16 bits of the external attributes hold a Unix mode, so each octal
    // type-and-permission value is shifted up; ffff, allbits and mode0 try values with every bit
    // or no bit set.
    const struct {
        const char* name;
        std::uint32_t attributes;
    } cases[] = {
        {"chardev", 0020644u << 16}, {"socket", 0140644u << 16}, {"fifo", 0010644u << 16},
        {"ffff", 0xFFFF0000u},       {"allbits", 0xFFFFFFFFu},   {"mode0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth field is the host, here 3, so the attributes are read as Unix ones.
        std::string zip = RawStoredZip({{c.name, "hello", false, 3, c.attributes}});
        const fs::path good = Work() / (std::string(c.name) + ".zip");
        WriteFile(good, zip);
        const fs::path out = Work() / c.name;
        fs::create_directories(out);

        UnzipCall extract(good);
        extract.Extract(out);
        EXPECT_EQ(extract.Run(), UZ_OK);
        EXPECT_EQ(extract.Pieces(),
                  std::vector<std::string>{std::string(" extracting: ") + c.name});
        EXPECT_EQ(ReadFile(out / c.name), "hello");

        UnzipCall test(good);
        test.Test();
        EXPECT_EQ(test.Run(), UZ_OK);
        EXPECT_EQ(test.Pieces().at(1), "   OK");

        // Offset 30 plus the name length is the first data byte; changing the h of hello to J
        // leaves the stored CRC wrong for the data.
        zip[30 + std::string(c.name).size()] = 'J';
        const fs::path damaged = Work() / (std::string(c.name) + "-crc.zip");
        WriteFile(damaged, zip);
        // The file from the good run is removed, so the emptiness check at the end shows that the
        // damaged entry wrote nothing.
        fs::remove(out / c.name);
        UnzipCall broken(damaged);
        broken.Extract(out);
        EXPECT_EQ(broken.Run(), UZ_BADDATA);
        ASSERT_EQ(broken.Pieces().size(), 1u) << broken.Output();
        // rfind at position 0 is a prefix test: the row must begin with this warning, whatever CRC
        // values follow it.
        EXPECT_EQ(broken.Pieces()[0].rfind(
                      std::string("  warning: ") + c.name + " not extracted: bad CRC ", 0),
                  0u)
            << broken.Pieces()[0];
        EXPECT_TRUE(fs::is_empty(out));
    }
}

TEST(UnzipEntryAccounting, AnEntryTheDirectoryNamesButTheDataLacksGetsItsOwnRow) {
    // Five directory records share the one local header of a.txt.
    const std::string single = RawStoredZip({{"a.txt", "alpha"}});
    // The directory starts after a.txt's 30-byte local header, its 5-byte name and its 5 bytes of
    // data, at offset 40.
    const std::size_t directoryAt = 30 + 5 + 5;
    const std::string record = single.substr(directoryAt, 46 + 5);
    std::string end = single.substr(single.size() - 22);
    std::string directory = record;
    for (const char first : {'b', 'c', 'd', 'e'}) {
        std::string copy = record;
        // Byte 46 is the first letter of the name, right after the fixed part of the central
        // record; this gives b.txt through e.txt, each still pointing at local offset 0.
        copy[46] = first;
        directory += copy;
    }
    // In the end record, offsets 8 and 10 hold the entry counts and offset 12 holds the directory
    // size, 5 times 51 = 255; the directory offset at 16 stays 40.
    Put16(end, 8, 5);
    Put16(end, 10, 5);
    Put32(end, 12, static_cast<std::uint32_t>(directory.size()));
    WriteFile(Work() / "shared.zip", single.substr(0, directoryAt) + directory + end);
    fs::create_directories(Work() / "out");

    UnzipCall extract(Work() / "shared.zip");
    extract.Extract(Work() / "out");
    EXPECT_EQ(extract.Run(), UZ_BADSTRUCTURE);
    EXPECT_EQ(extract.Pieces(),
              (std::vector<std::string>{" extracting: a.txt",
                                        "  warning: b.txt: no data for this entry was found.",
                                        "  warning: c.txt: no data for this entry was found.",
                                        "  warning: d.txt: no data for this entry was found.",
                                        "  warning: e.txt: no data for this entry was found."}));

    UnzipCall test(Work() / "shared.zip");
    test.Test();
    EXPECT_EQ(test.Run(), UZ_BADSTRUCTURE);
    EXPECT_EQ(test.Pieces().back(),
              "At least one error was detected in " + (Work() / "shared.zip").string() + ".");
}

TEST(UnzipEntryAccounting, ADirectoryDeclaredEmptyIsDamageNotAnEmptyArchive) {
    std::string zip = RawStoredZip({{"a.txt", "alpha"}});
    // Only the directory size becomes 0 while the count of 1 stays, which the row below reports as
    // one entry named and none found.
    Put32(zip, zip.size() - 22 + 12, 0);
    WriteFile(Work() / "nodir.zip", zip);
    fs::create_directories(Work() / "out");
    const std::string row = "  warning: the central directory names 1 entries, only 0 were found.";

    UnzipCall extract(Work() / "nodir.zip");
    extract.Extract(Work() / "out");
    EXPECT_EQ(extract.Run(), UZ_BADSTRUCTURE);
    EXPECT_EQ(extract.Pieces(), std::vector<std::string>{row});

    UnzipCall test(Work() / "nodir.zip");
    test.Test();
    EXPECT_EQ(test.Run(), UZ_BADSTRUCTURE);
    EXPECT_EQ(test.Pieces().front(), row);
}

// libarchive names an entry after its local header; a central record that spells the name
// otherwise (here without the UTF-8 flag the local header has) still belongs to it. The
// filler puts that local header across the end of the first 16 KiB the library reads.
TEST(UnzipEntryAccounting, AnEntryNamedOtherwiseInItsLocalHeaderIsNoMissingEntry) {
    const std::string name = "\xc3\xa9t\xc3\xa9.txt";
    for (const std::size_t filler : {std::size_t{0}, std::size_t{16318}}) {
        SCOPED_TRACE(filler);
        std::vector<tw::test::RawZipEntry> entries;
        std::vector<std::string> rows;
        if (filler > 0) {
            entries.push_back({"f", std::string(filler, 'x')});
            rows.push_back(" extracting: f");
        }
        entries.push_back({name, "summer", true});
        rows.push_back(" extracting: " + name);
        std::string zip = RawStoredZip(entries);
        // A filler entry takes 30 header bytes, its 1-byte name f and its data. With 16318 bytes
        // of data, the second local header starts at 16349, and with its 9-byte name it ends at
        // 16388, past 16384.
        const std::size_t fillerBytes = filler > 0 ? 30 + 1 + filler : 0;
        const std::size_t directoryAt = fillerBytes + 30 + name.size() + 6;
        // Offset 8 in a central record holds the general-purpose flags; when the filler is
        // present, its 47-byte record is skipped first. Writing 0 removes the UTF-8 flag from the
        // central record only.
        Put16(zip, directoryAt + (filler > 0 ? 46 + 1 : 0) + 8, 0);
        WriteFile(Work() / "names.zip", zip);
        fs::remove_all(Work() / "out");
        fs::create_directories(Work() / "out");
        UnzipCall extract(Work() / "names.zip");
        extract.Extract(Work() / "out");
        EXPECT_EQ(extract.Run(), UZ_OK);
        EXPECT_EQ(extract.Pieces(), rows);
    }
}

// Local and central headers that spell a name in other bytes disagree, and which of the two was
// damaged cannot be told: the entry is written under neither name and the archive fails its test.
TEST(UnzipEntryAccounting, AnEntryWhoseHeadersSpellTwoNamesIsDamage) {
    const std::string good = RawStoredZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    // The first b.txt is the local header's name and the next is the central one, since a.txt's
    // name and data hold no such bytes.
    const std::size_t local = good.find("b.txt");
    const std::size_t central = good.find("b.txt", local + 1);
    const struct {
        std::size_t at;
        const char* row;
    } cases[] = {
        {local, "  warning: x.txt: the central directory names this entry b.txt."},
        {central, "  warning: b.txt: the central directory names this entry x.txt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string zip = good;
        zip[c.at] = 'x';
        WriteFile(Work() / "names.zip", zip);
        fs::remove_all(Work() / "out");
        fs::create_directories(Work() / "out");

        UnzipCall test(Work() / "names.zip");
        test.Test();
        EXPECT_EQ(test.Run(), UZ_BADSTRUCTURE);
        EXPECT_NE(std::find(test.Pieces().begin(), test.Pieces().end(), c.row), test.Pieces().end())
            << test.Output();
        EXPECT_EQ(test.Pieces().back(),
                  "At least one error was detected in " + (Work() / "names.zip").string() + ".");

        UnzipCall extract(Work() / "names.zip");
        extract.Extract(Work() / "out");
        EXPECT_EQ(extract.Run(), UZ_BADSTRUCTURE);
        // As the two cases show, the row names the entry by its local header and reports the
        // central name; a.txt before it is still extracted.
        EXPECT_EQ(extract.Pieces(), (std::vector<std::string>{" extracting: a.txt", c.row}));
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(Work() / "out"), {}),
                  std::vector<fs::path>{Work() / "out" / "a.txt"});
    }
}
