#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unpack_client.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unpack.h>

namespace fs = std::filesystem;
using tw::test::HaveTools;
using tw::test::RunUnpack;
using tw::test::Shell;
using tw::test::Work;

namespace {

enum class Damage { Truncated, ByteFlipped };

struct DamageCase {
    const char* label;
    std::vector<std::string> tools;
    const char* command; // makes `archive` from the folder "data"
    const char* archive;
    Damage damage;
};

void Damage_(const fs::path& archive, Damage damage) {
    std::string bytes = tw::test::ReadFile(archive);
    if (damage == Damage::Truncated)
        bytes.resize(bytes.size() / 3);
    else
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    tw::test::WriteFile(archive, bytes);
}

class UnpackDamage : public testing::TestWithParam<DamageCase> {};

// Damage the format can see is reported as damage in the listing pass and in extraction alike;
// the pass never ends as sound.
TEST_P(UnpackDamage, IsReportedAsDamaged) {
    const DamageCase& c = GetParam();
    if (!HaveTools(c.tools))
        GTEST_SKIP() << "missing tool for " << c.label;
    // Data that compresses a little, so that the damage falls on compressed data.
    std::mt19937 random(7);
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>('a' + random() % 16);
    tw::test::WriteFile(Work() / "data" / "one.bin", data);
    tw::test::WriteFile(Work() / "data" / "two.bin", data.substr(0, 50000));
    ASSERT_TRUE(Shell(c.command, Work())) << c.command;
    Damage_(Work() / c.archive, c.damage);

    for (const int operation : {UNPACK_TEST, UNPACK_EXTRACT}) {
        const auto pass = RunUnpack(Work() / c.archive, operation, Work() / "out");
        EXPECT_FALSE(pass.Sound()) << c.label;
        const bool damaged =
            pass.openResult == UNPACK_BAD_DATA || pass.endResult == UNPACK_BAD_DATA ||
            (!pass.entries.empty() && pass.entries.back().result == UNPACK_BAD_DATA);
        EXPECT_TRUE(damaged) << c.label << " open " << pass.openResult << " end " << pass.endResult;
    }
}

std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    const std::vector<std::tuple<const char*, std::vector<std::string>, const char*, const char*>>
        makers = {
            {"tar", {"tar"}, "tar -cf t.tar data", "t.tar"},
            {"tar_gz", {"tar", "gzip"}, "tar -czf t.tgz data", "t.tgz"},
            {"tar_bz2", {"tar", "bzip2"}, "tar -cjf t.tbz2 data", "t.tbz2"},
            {"tar_xz", {"tar", "xz"}, "tar -cJf t.txz data", "t.txz"},
            {"tar_zst", {"tar", "zstd"}, "tar -cf - data | zstd -q > t.tzst", "t.tzst"},
            {"tar_lz4", {"tar", "lz4"}, "tar -cf - data | lz4 -q > t.tar.lz4", "t.tar.lz4"},
            {"tar_lz", {"tar", "lzip"}, "tar -cf - data | lzip > t.tar.lz", "t.tar.lz"},
            {"tar_lzma", {"tar", "lzma"}, "tar --lzma -cf t.tar.lzma data", "t.tar.lzma"},
            {"tar_Z", {"tar", "compress"}, "tar -cf - data | compress -c > t.tar.Z", "t.tar.Z"},
            {"gz", {"gzip"}, "gzip -c data/one.bin > one.bin.gz", "one.bin.gz"},
            {"xz", {"xz"}, "xz -c data/one.bin > one.bin.xz", "one.bin.xz"},
            {"bz2", {"bzip2"}, "bzip2 -c data/one.bin > one.bin.bz2", "one.bin.bz2"},
            {"zst", {"zstd"}, "zstd -q -c data/one.bin > one.bin.zst", "one.bin.zst"},
            {"lz", {"lzip"}, "lzip -c data/one.bin > one.bin.lz", "one.bin.lz"},
            {"cpio", {"cpio"}, "find data | cpio -o -H newc > t.cpio", "t.cpio"},
            {"iso", {"genisoimage"}, "genisoimage -quiet -R -o t.iso data", "t.iso"},
            {"cab", {"gcab"}, "gcab -c -z t.cab data/one.bin data/two.bin", "t.cab"},
        };
    // Only the formats that carry checksums can see a changed byte.
    const std::vector<std::string> checked = {"tar_gz",  "tar_bz2", "tar_xz", "tar_zst",
                                              "tar_lz4", "tar_lz",  "gz",     "xz",
                                              "bz2",     "zst",     "lz",     "cab"};
    for (const auto& [label, tools, command, archive] : makers) {
        cases.push_back({label, tools, command, archive, Damage::Truncated});
        if (std::find(checked.begin(), checked.end(), label) != checked.end())
            cases.push_back({label, tools, command, archive, Damage::ByteFlipped});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RealTools, UnpackDamage, testing::ValuesIn(DamageCases()),
                         [](const auto& param) {
                             return std::string(param.param.label) +
                                    (param.param.damage == Damage::Truncated ? "_truncated"
                                                                             : "_flipped");
                         });

} // namespace

namespace {

// The extraction pass that follows a listing pass of the same archive file extracts the stream
// the listing decompressed and checked; a file changed in between is read afresh.
TEST(UnpackKeptStream, ExtractionUsesTheStreamTheListingChecked) {
    if (!HaveTools({"tar", "gzip"}))
        GTEST_SKIP();
    tw::test::WriteFile(Work() / "data" / "f.txt", "first version\n");
    ASSERT_TRUE(Shell("tar -czf first.tgz data", Work()));
    tw::test::WriteFile(Work() / "data" / "f.txt", "other version\n");
    ASSERT_TRUE(Shell("tar -czf other.tgz data", Work()));
    // Zeros after a gzip stream are padding: both archives made the same size.
    std::string first = tw::test::ReadFile(Work() / "first.tgz");
    std::string other = tw::test::ReadFile(Work() / "other.tgz");
    const std::size_t size = std::max(first.size(), other.size()) + 16;
    first.resize(size, '\0');
    other.resize(size, '\0');
    const fs::path archive = Work() / "a.tgz";
    tw::test::WriteFile(archive, first);
    struct stat listed {};
    ASSERT_EQ(stat(archive.c_str(), &listed), 0);
    fs::create_directories(Work() / "out");
    fs::create_directories(Work() / "out2");

    ASSERT_TRUE(RunUnpack(archive, UNPACK_TEST).Sound());
    // Rewritten in place under the same size and time: the same file as far as anyone can tell.
    tw::test::WriteFile(archive, other);
    const timespec times[2] = {listed.st_atim, listed.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    ASSERT_TRUE(RunUnpack(archive, UNPACK_EXTRACT, Work() / "out").Sound());
    EXPECT_EQ(tw::test::ReadFile(Work() / "out" / "data" / "f.txt"), "first version\n");

    // Listed again, then changed: extraction decompresses the file as it is now.
    ASSERT_TRUE(RunUnpack(archive, UNPACK_TEST).Sound());
    ASSERT_TRUE(Shell("touch -d @1000000000 a.tgz", Work()));
    ASSERT_TRUE(RunUnpack(archive, UNPACK_EXTRACT, Work() / "out2").Sound());
    EXPECT_EQ(tw::test::ReadFile(Work() / "out2" / "data" / "f.txt"), "other version\n");
}

} // namespace
