#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unpack_client.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unpack.h>

namespace fs = std::filesystem;
using tw::test::ExtractedTree;
using tw::test::HaveTools;
using tw::test::ReadFile;
using tw::test::RunUnpack;
using tw::test::Shell;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

constexpr long long kStamp = 1600000000;
constexpr std::size_t kSector = 2048;

// The tree the images are made from: nested and empty folders, an empty file, names beyond
// Latin-1, and a file of many blocks.
void WriteSourceTree() {
    const fs::path src = Work() / "src";
    WriteFile(src / "a.txt", "hello\n");
    WriteFile(src / "empty", "");
    std::string numbers;
    for (int i = 0; i < 60000; ++i)
        numbers += std::to_string(i) + "\n";
    WriteFile(src / "sub" / "big.txt", numbers);
    WriteFile(src / "sub" / "deeper" / "grüße ✓ 日本.txt", "unicode\n");
    WriteFile(src / "sub" / "abcd", "named\n");
    fs::create_directories(src / "emptydir");
    ASSERT_TRUE(Shell("find src -exec touch -h -d @" + std::to_string(kStamp) + " {} +", Work()));
}

long long ModificationTime(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

// --- Editing an image: the descriptors are found by their tags and sealed again after a change.

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

unsigned char TagChecksum(const std::string& bytes, std::size_t at) {
    unsigned char sum = 0;
    for (std::size_t i = 0; i < 16; ++i)
        if (i != 4)
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(bytes[at + i]));
    return sum;
}

bool TagChecksumHolds(const std::string& bytes, std::size_t at) {
    return TagChecksum(bytes, at) == static_cast<unsigned char>(bytes[at + 4]);
}

// Recomputes the CRC and the checksum of the descriptor tag at `at`.
void Reseal(std::string& bytes, std::size_t at) {
    const std::size_t covered = Le16(bytes, at + 10);
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < covered; ++i) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + 16 + i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    bytes[at + 8] = static_cast<char>(crc & 0xFF);
    bytes[at + 9] = static_cast<char>(crc >> 8);
    bytes[at + 4] = static_cast<char>(TagChecksum(bytes, at));
}

// The File Identifier Descriptor of `name` (8-bit compressed, as genisoimage writes ASCII).
std::size_t FidOf(const std::string& bytes, const std::string& name) {
    const std::string stored = std::string("\x08", 1) + name;
    for (std::size_t found = bytes.find(stored); found != std::string::npos;
         found = bytes.find(stored, found + 1))
        for (std::size_t start = found - 38; start + 200 > found; start -= 4)
            if (Le16(bytes, start) == 257 && start + 38 + Le16(bytes, start + 36) == found &&
                static_cast<unsigned char>(bytes[start + 19]) == stored.size())
                return start;
    ADD_FAILURE() << "no identifier for " << name;
    return 0;
}

// The byte position of the File Entry a name's identifier points at.
std::size_t EntryOf(const std::string& bytes, const std::string& name) {
    std::size_t partitionStart = 0;
    for (std::size_t at = 16 * kSector; at < 300 * kSector; at += kSector)
        if (Le16(bytes, at) == 5)
            partitionStart = Le32(bytes, at + 188);
    return (partitionStart + Le32(bytes, FidOf(bytes, name) + 24)) * kSector;
}

// The ISO 9660 descriptors removed from the recognition area, leaving UDF alone.
void StripIso9660(std::string& bytes) {
    std::string kept;
    for (std::size_t at = 16 * kSector; at < 64 * kSector; at += kSector) {
        const std::string id = bytes.substr(at + 1, 5);
        if (id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01")
            kept += bytes.substr(at, kSector);
        if (id == "CD001" || id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01")
            std::fill_n(bytes.begin() + static_cast<long>(at), kSector, '\0');
    }
    bytes.replace(16 * kSector, kept.size(), kept);
}

fs::path MakeImage(bool udfOnly) {
    WriteSourceTree();
    EXPECT_TRUE(Shell("genisoimage -quiet -udf -J -input-charset utf-8 -o t.iso src", Work()));
    const fs::path image = Work() / "t.iso";
    if (udfOnly) {
        std::string bytes = ReadFile(image);
        StripIso9660(bytes);
        WriteFile(image, bytes);
    }
    return image;
}

bool Damaged(const tw::test::UnpackPass& pass) {
    return pass.openResult == UNPACK_BAD_DATA || pass.endResult == UNPACK_BAD_DATA ||
           (!pass.entries.empty() && pass.entries.back().result == UNPACK_BAD_DATA);
}

std::map<std::string, int> ResultsByName(const tw::test::UnpackPass& pass) {
    std::map<std::string, int> results;
    for (const auto& entry : pass.entries)
        results[entry.name] = entry.result;
    return results;
}

// A UDF-only image of the source tree, which each test edits in `bytes` before reading it.
class UdfEdited : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools({"genisoimage"}))
            GTEST_SKIP() << "genisoimage is missing";
        bytes = ReadFile(MakeImage(true));
    }
    static fs::path Out() { return Work() / "out"; }
    tw::test::UnpackPass Run(int operation) {
        WriteFile(Work() / "t.iso", bytes);
        fs::create_directories(Out());
        return RunUnpack(Work() / "t.iso", operation, Out());
    }

    std::string bytes;
};

class UdfImages : public testing::TestWithParam<bool> {};

// A bridge image and the same image with only its UDF side both extract through UDF to the tree
// they were made from, as 7-Zip extracts them, times included.
TEST_P(UdfImages, ExtractTheTreeTheyWereMadeFrom) {
    if (!HaveTools({"genisoimage"}))
        GTEST_SKIP() << "genisoimage is missing";
    const fs::path image = MakeImage(GetParam());

    const auto listed = RunUnpack(image, UNPACK_TEST);
    EXPECT_TRUE(listed.Sound()) << listed.endError;
    EXPECT_EQ(listed.format, "UDF 1.02");

    const fs::path out = Work() / "out";
    fs::create_directories(out);
    const auto extracted = RunUnpack(image, UNPACK_EXTRACT, out);
    ASSERT_TRUE(extracted.Sound()) << extracted.endError;
    EXPECT_EQ(ExtractedTree(out), ExtractedTree(Work() / "src"));
    EXPECT_EQ(ReadFile(out / "sub" / "big.txt"), ReadFile(Work() / "src" / "sub" / "big.txt"));
    for (const char* path : {"a.txt", "empty", "sub", "sub/deeper", "emptydir"})
        EXPECT_EQ(ModificationTime(out / path), kStamp) << path;

    if (HaveTools({"7zz"})) {
        ASSERT_TRUE(Shell("7zz x -y -o7z t.iso", Work()));
        EXPECT_EQ(ExtractedTree(out), ExtractedTree(Work() / "7z"));
    }
}

INSTANTIATE_TEST_SUITE_P(Genisoimage, UdfImages, testing::Bool(),
                         [](const auto& param) { return param.param ? "UdfOnly" : "Bridge"; });

// Rock Ridge keeps links and permissions the UDF side of such an image lacks: that image, and an
// image without UDF, stay with the ISO 9660 reader.
TEST(UdfRecognition, IsoImagesWithoutUdfOrWithRockRidgeStayIso9660) {
    if (!HaveTools({"genisoimage"}))
        GTEST_SKIP() << "genisoimage is missing";
    WriteSourceTree();
    for (const char* options : {"-J", "-R", "-udf -R"}) {
        ASSERT_TRUE(Shell(std::string("genisoimage -quiet ") + options + " -o t.iso src", Work()));
        const auto listed = RunUnpack(Work() / "t.iso", UNPACK_TEST);
        EXPECT_TRUE(listed.Sound()) << options;
        EXPECT_EQ(listed.format.rfind("ISO9660", 0), 0u) << options << ": " << listed.format;
    }
}

// Empty file systems of every revision and partition kind mkudffs writes: plain, sparable
// (CD-RW), virtual (CD-R) and metadata partitions (2.50 and 2.60), and other sector sizes.
TEST(UdfRecognition, ReadsEveryRevisionAndPartitionKind) {
    if (!HaveTools({"mkudffs"}))
        GTEST_SKIP() << "mkudffs is missing";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-m hd -r 1.02", "UDF 1.02"},  {"-m hd -r 1.50", "UDF 1.50"},
        {"-m hd -r 2.01", "UDF 2.01"},  {"-m hd -b 512", "UDF 2.01"},
        {"-m hd -b 4096", "UDF 2.01"},  {"-m cdrw", "UDF 2.01"},
        {"-m cdr", "UDF 2.01"},         {"-m dvdrw -r 1.50", "UDF 1.50"},
        {"-m bdr -r 2.50", "UDF 2.50"}, {"-m bdr -r 2.60", "UDF 2.60"},
    };
    for (const auto& [options, format] : cases) {
        fs::remove(Work() / "m.img");
        ASSERT_TRUE(Shell("mkudffs " + options + " m.img 4000", Work())) << options;
        const auto listed = RunUnpack(Work() / "m.img", UNPACK_TEST);
        EXPECT_TRUE(listed.Sound()) << options << ": " << listed.endError;
        EXPECT_EQ(listed.format, format) << options;
    }
}

struct DamageCase {
    const char* label;
    void (*damage)(std::string& bytes);
    const char* reason; // a part of the error the damage gives
};

class UdfDamage : public UdfEdited, public testing::WithParamInterface<DamageCase> {};

// Each damage ends the listing and the extraction alike with an error, never as sound, and
// nothing is written outside the destination.
TEST_P(UdfDamage, IsReportedAsDamaged) {
    const DamageCase& c = GetParam();
    c.damage(bytes);
    for (const int operation : {UNPACK_TEST, UNPACK_EXTRACT}) {
        const auto pass = Run(operation);
        EXPECT_FALSE(pass.Sound()) << c.label;
        EXPECT_TRUE(Damaged(pass)) << c.label << " open " << pass.openResult;
        const std::string error = pass.entries.empty() || pass.entries.back().error.empty()
                                      ? pass.endError
                                      : pass.entries.back().error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    }
    std::set<std::string> beside;
    for (const auto& item : fs::directory_iterator(Work()))
        beside.insert(item.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"out", "src", "t.iso"}));
}

const DamageCase kDamageCases[] = {
    {"cut_before_the_anchor", [](std::string& b) { b.resize(200 * kSector); }, "anchor"},
    {"cut_in_the_data", [](std::string& b) { b.resize(b.size() / 2); }, "outside the image"},
    {"entry_tag_checksum", [](std::string& b) { b[EntryOf(b, "abcd") + 6] ^= 1; }, "checksum"},
    {"entry_crc", [](std::string& b) { b[EntryOf(b, "abcd") + 40] ^= 1; }, "CRC"},
    {"extent_past_the_end",
     [](std::string& b) {
         const std::size_t entry = EntryOf(b, "big.txt");
         const std::size_t ads = entry + 176 + Le32(b, entry + 168);
         PutLe32(b, ads + 4, 0x00FFFFFF);
         Reseal(b, entry);
     },
     "outside the image"},
    {"directory_cycle",
     [](std::string& b) {
         // "deeper" leads back to "sub", which holds it.
         const std::size_t deeper = FidOf(b, "deeper");
         PutLe32(b, deeper + 24, Le32(b, FidOf(b, "sub") + 24));
         Reseal(b, deeper);
     },
     "contains itself"},
};

INSTANTIATE_TEST_SUITE_P(Genisoimage, UdfDamage, testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return std::string(param.param.label); });

// Where a File Entry's allocation descriptors begin.
std::size_t DescriptorsOf(const std::string& bytes, std::size_t entry) {
    return entry + 176 + Le32(bytes, entry + 168);
}

// Gives the entry `kind` allocation descriptors (0 short, 1 long, 3 embedded data) in `ads`;
// embedded data is the whole file.
void SetDescriptors(std::string& bytes, std::size_t entry, int kind, const std::string& ads) {
    bytes[entry + 16 + 18] = static_cast<char>((bytes[entry + 16 + 18] & ~7) | kind);
    if (kind == 3) {
        PutLe32(bytes, entry + 56, static_cast<std::uint32_t>(ads.size()));
        PutLe32(bytes, entry + 60, 0);
    }
    const std::size_t at = DescriptorsOf(bytes, entry);
    bytes.replace(at, ads.size(), ads);
    PutLe32(bytes, entry + 172, static_cast<std::uint32_t>(ads.size()));
    const std::size_t crcLength = at + ads.size() - entry - 16;
    bytes[entry + 10] = static_cast<char>(crcLength & 0xFF);
    bytes[entry + 11] = static_cast<char>(crcLength >> 8);
    Reseal(bytes, entry);
}

std::string Ad(std::uint32_t length, std::uint32_t block, int size = 8) {
    std::string ad(static_cast<std::size_t>(size), '\0');
    PutLe32(ad, 0, length);
    PutLe32(ad, 4, block);
    return ad;
}

// Every way UDF allocates a file: embedded in its entry, long descriptors, several extents, an
// extent allocated but not recorded (a hole of zeros), and descriptors continued in an
// allocation extent.
TEST_F(UdfEdited, EveryFormOfAllocationReadsAsItsFile) {
    const std::size_t a = EntryOf(bytes, "a.txt");
    const std::uint32_t freed = Le32(bytes, DescriptorsOf(bytes, a) + 4);
    SetDescriptors(bytes, a, 3, "hello\n");

    const std::size_t abcd = EntryOf(bytes, "abcd");
    const std::size_t abcdAds = DescriptorsOf(bytes, abcd);
    SetDescriptors(bytes, abcd, 1, Ad(Le32(bytes, abcdAds), Le32(bytes, abcdAds + 4), 16));

    // big.txt: four blocks, then in an allocation extent written over a.txt's old block, five
    // blocks of hole and the rest.
    const std::size_t big = EntryOf(bytes, "big.txt");
    const std::uint32_t length = Le32(bytes, DescriptorsOf(bytes, big));
    const std::uint32_t start = Le32(bytes, DescriptorsOf(bytes, big) + 4);
    const std::uint32_t head = 4 * kSector, hole = 5 * kSector;
    SetDescriptors(bytes, big, 0, Ad(head, start) + Ad(3u << 30 | kSector, freed));
    std::string extent(kSector, '\0');
    const std::string more = Ad(1u << 30 | hole, start + 4) + Ad(length - head - hole, start + 9);
    extent.replace(0, 16, bytes.substr(big, 16));
    extent[0] = static_cast<char>(258 & 0xFF);
    extent[1] = static_cast<char>(258 >> 8);
    PutLe32(extent, 12, freed);
    PutLe32(extent, 20, static_cast<std::uint32_t>(more.size()));
    extent.replace(24, more.size(), more);
    extent[10] = static_cast<char>(24 + more.size() - 16);
    extent[11] = 0;
    Reseal(extent, 0);
    const std::size_t partitionStart = big / kSector - Le32(bytes, big + 12);
    bytes.replace((partitionStart + freed) * kSector, kSector, extent);

    const auto pass = Run(UNPACK_EXTRACT);
    ASSERT_TRUE(pass.Sound()) << pass.endError;
    EXPECT_EQ(ReadFile(Out() / "a.txt"), "hello\n");
    EXPECT_EQ(ReadFile(Out() / "sub" / "abcd"), "named\n");
    std::string expected = ReadFile(Work() / "src" / "sub" / "big.txt");
    std::fill_n(expected.begin() + head, hole, '\0');
    EXPECT_EQ(ReadFile(Out() / "sub" / "big.txt"), expected);
}

// The byte position of the first descriptor with tag `id` from sector 16 on.
std::size_t DescriptorTagged(const std::string& bytes, std::uint16_t id) {
    for (std::size_t at = 16 * kSector; at + kSector <= bytes.size(); at += kSector)
        if (Le16(bytes, at) == id)
            return at;
    ADD_FAILURE() << "no descriptor " << id;
    return 0;
}

void PutLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, 2);
}

// A partition map of type 2 for the partition numbered `number`.
std::string TypeTwoMap(const std::string& identifier, std::uint16_t number) {
    std::string map(64, '\0');
    map[0] = 2;
    map[1] = 64;
    map.replace(5, identifier.size(), identifier);
    PutLe16(map, 38, number);
    return map;
}

// The tree read through a metadata partition (UDF 2.50): its file, here laid over the whole
// physical partition, holds the file set, the entries and the directories.
TEST_F(UdfEdited, AMetadataPartitionLeadsToTheSameTree) {
    const std::size_t a = EntryOf(bytes, "a.txt");
    const std::uint32_t fileLocation = Le32(bytes, DescriptorsOf(bytes, a) + 4);
    SetDescriptors(bytes, a, 3, "hello\n");
    const std::size_t partition = DescriptorTagged(bytes, 5);
    const std::uint32_t start = Le32(bytes, partition + 188);
    const std::uint32_t length = Le32(bytes, partition + 192);

    // The metadata file, in a.txt's old block.
    const std::size_t file = (start + fileLocation) * kSector;
    bytes.replace(file, kSector, bytes.substr(a, kSector));
    bytes[file + 16 + 11] = static_cast<char>(250);
    PutLe32(bytes, file + 12, fileLocation);
    PutLe32(bytes, file + 56, length * kSector);
    SetDescriptors(bytes, file, 0, Ad(length * kSector, 0));

    const std::size_t volume = DescriptorTagged(bytes, 6);
    std::string map = TypeTwoMap("*UDF Metadata Partition", Le16(bytes, partition + 22));
    PutLe32(map, 40, fileLocation);
    PutLe32(map, 44, fileLocation);
    const std::uint32_t tableLength = Le32(bytes, volume + 264);
    bytes.replace(volume + 440 + tableLength, map.size(), map);
    PutLe32(bytes, volume + 264, tableLength + 64);
    PutLe32(bytes, volume + 268, 2);
    PutLe16(bytes, volume + 10, static_cast<std::uint16_t>(440 + tableLength + 64 - 16));
    PutLe16(bytes, volume + 216 + 24, 0x0250);
    PutLe16(bytes, volume + 248 + 8, 1);
    Reseal(bytes, volume);

    // Every reference to a file set, entry or directory now names the metadata partition.
    const std::size_t fileSet = DescriptorTagged(bytes, 256);
    PutLe16(bytes, fileSet + 400 + 8, 1);
    Reseal(bytes, fileSet);
    for (std::size_t at = fileSet; at + 38 <= bytes.size(); at += 4)
        if (Le16(bytes, at) == 257 && TagChecksumHolds(bytes, at)) {
            PutLe16(bytes, at + 28, 1);
            Reseal(bytes, at);
        }

    const auto pass = Run(UNPACK_EXTRACT);
    ASSERT_TRUE(pass.Sound()) << pass.endError;
    EXPECT_EQ(pass.format, "UDF 2.50");
    EXPECT_EQ(ExtractedTree(Out()), ExtractedTree(Work() / "src"));
}

// A partition kind the reader does not know: a bridge image is read from its ISO 9660 side, an
// image of UDF alone fails with the reason.
TEST(UdfRecognition, AnUnknownPartitionKindLeavesTheIso9660Side) {
    if (!HaveTools({"genisoimage"}))
        GTEST_SKIP() << "genisoimage is missing";
    const fs::path image = MakeImage(false);
    std::string bridge = ReadFile(image);
    const std::size_t volume = DescriptorTagged(bridge, 6);
    const std::string map =
        TypeTwoMap("*UDF Future Partition", Le16(bridge, DescriptorTagged(bridge, 5) + 22));
    bridge.replace(volume + 440, map.size(), map);
    PutLe32(bridge, volume + 264, 64);
    PutLe16(bridge, volume + 10, 440 + 64 - 16);
    Reseal(bridge, volume);
    WriteFile(image, bridge);
    const auto read = RunUnpack(image, UNPACK_TEST);
    EXPECT_TRUE(read.Sound()) << read.endError;
    EXPECT_EQ(read.format.rfind("ISO9660", 0), 0u) << read.format;

    StripIso9660(bridge);
    WriteFile(image, bridge);
    const auto alone = RunUnpack(image, UNPACK_TEST);
    EXPECT_EQ(alone.openResult, UNPACK_BAD_DATA);
    EXPECT_EQ(alone.endError, "this kind of UDF partition is not supported");
}

// One path component of a symbolic link: 3 the parent folder, 5 a name.
std::string Component(int type, const std::string& name = "") {
    std::string component = {static_cast<char>(type), 0, 0, 0};
    if (!name.empty()) {
        component[1] = static_cast<char>(name.size() + 1);
        component += '\x08' + name;
    }
    return component;
}

// Symbolic links are made where they stay inside the destination, and refused where not.
TEST_F(UdfEdited, LinksAreMadeOnlyInsideTheDestination) {
    const std::size_t a = EntryOf(bytes, "a.txt");
    bytes[a + 16 + 11] = 12;
    SetDescriptors(bytes, a, 3, Component(5, "sub") + Component(5, "abcd"));
    const std::size_t abcd = EntryOf(bytes, "abcd");
    bytes[abcd + 16 + 11] = 12;
    SetDescriptors(bytes, abcd, 3, Component(3) + Component(3) + Component(5, "x"));

    const auto pass = Run(UNPACK_EXTRACT);
    ASSERT_EQ(pass.endResult, UNPACK_END_ARCHIVE) << pass.endError;
    const auto results = ResultsByName(pass);
    EXPECT_EQ(results.at("a.txt"), UNPACK_SUCCESS);
    EXPECT_EQ(fs::read_symlink(Out() / "a.txt"), "sub/abcd");
    EXPECT_EQ(results.at("sub/abcd"), UNPACK_UNSAFE);
    EXPECT_FALSE(fs::is_symlink(Out() / "sub" / "abcd"));
}

// Two identifiers of one File Entry are one file under two names: a hard link, its data read
// once.
TEST_F(UdfEdited, TwoNamesOfOneEntryAreAHardLink) {
    const std::size_t abcd = FidOf(bytes, "abcd");
    PutLe32(bytes, abcd + 24, Le32(bytes, FidOf(bytes, "big.txt") + 24));
    Reseal(bytes, abcd);

    const auto pass = Run(UNPACK_EXTRACT);
    ASSERT_TRUE(pass.Sound()) << pass.endError;
    const std::string big = ReadFile(Work() / "src" / "sub" / "big.txt");
    EXPECT_EQ(ReadFile(Out() / "sub" / "abcd"), big);
    EXPECT_EQ(ReadFile(Out() / "sub" / "big.txt"), big);
    EXPECT_TRUE(fs::equivalent(Out() / "sub" / "abcd", Out() / "sub" / "big.txt"));
}

// A name that would climb out of its folder stays inside the destination: "/" in a UDF name is
// no separator, and ".." is refused as in every other format.
TEST_F(UdfEdited, NamesNeverLeadOutOfTheDestination) {
    const std::size_t abcd = FidOf(bytes, "abcd");
    bytes.replace(abcd + 38 + Le16(bytes, abcd + 36) + 1, 4, "../x");
    Reseal(bytes, abcd);
    const std::size_t empty = FidOf(bytes, "empty");
    bytes.replace(empty + 38 + Le16(bytes, empty + 36) + 1, 5, std::string("..\0\0\0", 5));
    bytes[empty + 19] = 3;
    Reseal(bytes, empty);

    const auto pass = Run(UNPACK_EXTRACT);
    ASSERT_EQ(pass.endResult, UNPACK_END_ARCHIVE) << pass.endError;
    const auto results = ResultsByName(pass);
    EXPECT_EQ(results.at("sub/.._x"), UNPACK_SUCCESS);
    EXPECT_EQ(results.at(".."), UNPACK_UNSAFE);
    EXPECT_EQ(ReadFile(Out() / "sub" / ".._x"), "named\n");
    EXPECT_FALSE(fs::exists(Work() / "x"));
}

} // namespace
