/*
 * Builds archives with the real command-line tools, passes them to RunUnpack for a listing pass
 * (UNPACK_TEST) or an extraction (UNPACK_EXTRACT), and compares what lands in the destination with
 * what the archive was made from. The parameterized suite makes every archive from the one tree
 * WriteSourceTree lays out, and compares trees through ExtractedTree after dropping the names a
 * format cannot hold. The loop tests run several tool cases in one test, pass over cases whose
 * tools are missing, and keep each case's output apart. Further tests cover hard links, sparse
 * files, single compressed files and kinds the library must refuse.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unpack_client.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unpack.h>

namespace fs = std::filesystem;
using tw::test::ExtractedTree;
using tw::test::HaveTools;
using tw::test::RunUnpack;
using tw::test::Shell;
using tw::test::Work;

namespace {

// Seconds since the epoch; every source entry is stamped with it, so extracted times can be
// compared for exact equality.
constexpr long long kStamp = 1600000000;
// The 120 characters make "sub/" plus this folder plus "/deep.txt" well over the 100-byte tar name
// field; the 'ddd*' patterns in the ustar and Joliet commands match this name.
const std::string kLongFolder(120, 'd');

// The tree every archive of the table is made from: a file, an empty file, an empty folder, a
// folder, a link, and a path longer than the 100 bytes of a plain tar header.
void WriteSourceTree() {
    // The tree sits in "src" below Work(), so tar commands can archive "src" by that relative name
    // and cpio commands can run from inside it.
    const fs::path src = Work() / "src";
    tw::test::WriteFile(src / "a.txt", "hello\n");
    tw::test::WriteFile(src / "empty", "");
    // 20000 numbered lines give 108,890 bytes (20 + 270 + 3,600 + 45,000 + 60,000), so b.txt spans
    // many tar blocks and compressor buffers rather than one.
    std::string numbers;
    for (int i = 0; i < 20000; ++i)
        numbers += std::to_string(i) + "\n";
    tw::test::WriteFile(src / "sub" / "b.txt", numbers);
    tw::test::WriteFile(src / "sub" / kLongFolder / "deep.txt", "deep\n");
    fs::create_directories(src / "emptydir");
    // The target is the relative text "a.txt"; it is stored as link text, and extraction must
    // recreate it without following it.
    fs::create_symlink("a.txt", src / "link");
    tw::test::WriteFile(src / "run.sh", "#!/bin/sh\n");
    // The owner-exec bit is added here so the test can check that the mode survives extraction.
    fs::permissions(src / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    // Stamping must come after every write, because creating a file inside a folder changes that
    // folder's time, and the test checks the time of "sub". The -h flag stamps links themselves
    // rather than their targets.
    ASSERT_TRUE(Shell("find src -exec touch -h -d @" + std::to_string(kStamp) + " {} +", Work()));
}

// Uses lstat, so a link reports its own time. A failed lstat gives -1, which never equals kStamp,
// so a missing file fails the comparison instead of passing silently.
long long ModificationTime(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

// Describes one archive kind. root is "src" for tar cases, which archive the folder by name, and
// "" for ISO and cpio cases, which store the folder's contents at the top. absent lists names,
// relative to src, that are erased from the expected tree.
struct FormatCase {
    const char* label;
    std::vector<std::string> tools;
    const char* command; // run in the working folder, makes `archive`
    const char* archive;
    const char* root;                // where the source tree lands below the destination
    std::vector<std::string> absent; // what the format cannot hold
};

class UnpackFormats : public testing::TestWithParam<FormatCase> {};

// Each archive, written by the real tool, extracts to the tree it was made from: names,
// contents, empty files and folders, links, time stamps, files and folders alike.
TEST_P(UnpackFormats, ExtractsTheTreeItWasMadeFrom) {
    const FormatCase& c = GetParam();
    if (!HaveTools(c.tools))
        GTEST_SKIP() << "missing tool for " << c.label;
    WriteSourceTree();
    ASSERT_TRUE(Shell(c.command, Work())) << c.command;

    // The listing result is an EXPECT, so a failed listing still lets the extraction run and
    // report its own error.
    const auto listed = RunUnpack(Work() / c.archive, UNPACK_TEST);
    EXPECT_TRUE(listed.Sound()) << c.label << ": " << listed.endError;

    const fs::path out = Work() / "out";
    fs::create_directories(out);
    const auto extracted = RunUnpack(Work() / c.archive, UNPACK_EXTRACT, out);
    ASSERT_TRUE(extracted.Sound()) << c.label << ": " << extracted.endError;

    // ExtractedTree maps each relative name to what it holds. Erasing the absent names makes the
    // comparison demand exactly the rest, no more and no less.
    auto expected = ExtractedTree(Work() / "src");
    for (const auto& name : c.absent)
        expected.erase(name);
    EXPECT_EQ(ExtractedTree(out / c.root), expected) << c.label;
    EXPECT_EQ(ModificationTime(out / c.root / "sub" / "b.txt"), kStamp) << c.label;
    EXPECT_EQ(ModificationTime(out / c.root / "sub"), kStamp) << c.label;
    // Only the Joliet case lists "link" as absent, so it alone skips the exec-bit check; every
    // other case must keep run.sh executable.
    if (std::find(c.absent.begin(), c.absent.end(), "link") == c.absent.end()) {
        EXPECT_NE(fs::status(out / c.root / "run.sh").permissions() & fs::perms::owner_exec,
                  fs::perms::none)
            << c.label;
    }
}

std::vector<FormatCase> FormatCases() {
    // Command flags decide what is archived: the ustar case excludes the long folder with
    // --exclude, and the Joliet case excludes it with -m, matching its absent list.
    std::vector<FormatCase> cases = {
        // ustar has no room for the long folder's own name.
        {"ustar",
         {"tar"},
         "tar --format=ustar --exclude='ddd*' -cf t.tar src",
         "t.tar",
         "src",
         {"sub/" + kLongFolder, "sub/" + kLongFolder + "/deep.txt"}},
        {"pax", {"tar"}, "tar --format=pax -cf t.tar src", "t.tar", "src", {}},
        {"gnu", {"tar"}, "tar --format=gnu -cf t.tar src", "t.tar", "src", {}},
        {"tar.gz", {"tar", "gzip"}, "tar -czf t.tar.gz src", "t.tar.gz", "src", {}},
        {"tgz", {"tar", "gzip"}, "tar -cf - src | gzip -9 > t.tgz", "t.tgz", "src", {}},
        {"tar.bz2", {"tar", "bzip2"}, "tar -cjf t.tar.bz2 src", "t.tar.bz2", "src", {}},
        {"tbz2", {"tar", "bzip2"}, "tar -cf - src | bzip2 > t.tbz2", "t.tbz2", "src", {}},
        {"tar.xz", {"tar", "xz"}, "tar -cJf t.tar.xz src", "t.tar.xz", "src", {}},
        {"txz", {"tar", "xz"}, "tar -cf - src | xz > t.txz", "t.txz", "src", {}},
        {"tar.lzma", {"tar", "lzma"}, "tar --lzma -cf t.tar.lzma src", "t.tar.lzma", "src", {}},
        {"tar.zst", {"tar", "zstd"}, "tar -cf - src | zstd -q > t.tar.zst", "t.tar.zst", "src", {}},
        {"tzst", {"tar", "zstd"}, "tar -cf - src | zstd -q > t.tzst", "t.tzst", "src", {}},
        {"tar.lz4", {"tar", "lz4"}, "tar -cf - src | lz4 -q > t.tar.lz4", "t.tar.lz4", "src", {}},
        {"tar.lz", {"tar", "lzip"}, "tar -cf - src | lzip > t.tar.lz", "t.tar.lz", "src", {}},
        {"tar.Z",
         {"tar", "compress"},
         "tar -cf - src | compress -c > t.tar.Z",
         "t.tar.Z",
         "src",
         {}},
        {"taz", {"tar", "compress"}, "tar -cf - src | compress -c > t.taz", "t.taz", "src", {}},
        {"iso rock ridge",
         {"genisoimage"},
         "genisoimage -quiet -R -J -o t.iso src",
         "t.iso",
         "",
         {}},
        // UDF is read where the image carries ISO 9660 beside it, as genisoimage makes it.
        {"iso udf hybrid",
         {"genisoimage"},
         "genisoimage -quiet -udf -R -J -o t.iso src",
         "t.iso",
         "",
         {}},
        {"iso xorriso",
         {"xorriso"},
         "xorriso -as mkisofs -quiet -R -J -o t.iso src",
         "t.iso",
         "",
         {}},
        // Joliet holds no links, and cuts names at 103 characters.
        {"iso joliet",
         {"genisoimage"},
         "genisoimage -quiet -J -m 'ddd*' -o t.iso src",
         "t.iso",
         "",
         {"link", "sub/" + kLongFolder, "sub/" + kLongFolder + "/deep.txt"}},
        {"cpio newc", {"cpio"}, "cd src && find . | cpio -o -H newc > ../t.cpio", "t.cpio", "", {}},
        {"cpio odc", {"cpio"}, "cd src && find . | cpio -o -H odc > ../t.cpio", "t.cpio", "", {}},
        {"cpio bin", {"cpio"}, "cd src && find . | cpio -o -H bin > ../t.cpio", "t.cpio", "", {}},
        {"cpio.gz",
         {"cpio", "gzip"},
         "cd src && find . | cpio -o -H newc | gzip > ../t.cpio.gz",
         "t.cpio.gz",
         "",
         {}},
    };
    return cases;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "iso rock ridge" becomes iso_rock_ridge and "tar.gz" becomes tar_gz. Labels must stay unique
// after this mapping, which is why "tgz" and "tar.gz" differ.
INSTANTIATE_TEST_SUITE_P(RealTools, UnpackFormats, testing::ValuesIn(FormatCases()),
                         [](const auto& param) {
                             std::string name = param.param.label;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Formats that hold files only: their members come out with the folders they name.
TEST(UnpackFormats, CabinetArAndDebianPackageGiveTheirMembers) {
    // One tree serves every case below. The cases only read from it.
    WriteSourceTree();
    struct Case {
        std::vector<std::string> tools;
        std::string command;
        std::string archive;
        // Each member and the file it was made from ("" where only its name is checked).
        std::vector<std::pair<std::string, std::string>> members;
    };
    // ar keeps only base names, so src/sub/b.txt comes out as "b.txt". The .deb members are
    // checked by name only, and their source is "".
    const std::vector<Case> cases = {
        {{"gcab"},
         "gcab -c t.cab src/a.txt src/sub/b.txt src/empty",
         "t.cab",
         {{"src/a.txt", "src/a.txt"},
          {"src/sub/b.txt", "src/sub/b.txt"},
          {"src/empty", "src/empty"}}},
        {{"gcab"},
         "gcab -c -z t.cab src/a.txt src/sub/b.txt",
         "t.cab",
         {{"src/a.txt", "src/a.txt"}, {"src/sub/b.txt", "src/sub/b.txt"}}},
        {{"ar"},
         "ar rc t.ar src/a.txt src/sub/b.txt",
         "t.ar",
         {{"a.txt", "src/a.txt"}, {"b.txt", "src/sub/b.txt"}}},
        // A static library: the linker's symbol table is no member.
        {{"ar", "cc"},
         "printf 'int f(void){return 1;}' > f.c && cc -c f.c && rm -f t.ar && ar rcs t.ar f.o",
         "t.ar",
         {{"f.o", "f.o"}}},
        {{"dpkg-deb", "xz"},
         "mkdir -p pkg/DEBIAN pkg/usr/share && cp -r src/sub pkg/usr/share/x && printf "
         "'Package: x\\nVersion: 1\\nArchitecture: all\\nMaintainer: a <a@b>\\nDescription: d\\n' "
         "> pkg/DEBIAN/control && dpkg-deb -Zxz --build pkg x.deb",
         "x.deb",
         {{"debian-binary", ""}, {"control.tar.xz", ""}, {"data.tar.xz", ""}}},
    };
    for (const auto& c : cases) {
        if (!HaveTools(c.tools))
            continue;
        // Both gcab cases write t.cab and both ar cases write t.ar. "ar rc" adds to an existing
        // archive, so the old archive and old output are removed first; otherwise stale members
        // would remain.
        fs::remove_all(Work() / "out");
        fs::create_directories(Work() / "out");
        fs::remove(Work() / c.archive);
        ASSERT_TRUE(Shell(c.command, Work())) << c.command;
        const auto extracted = RunUnpack(Work() / c.archive, UNPACK_EXTRACT, Work() / "out");
        ASSERT_TRUE(extracted.Sound()) << c.archive << ": " << extracted.endError;
        // Entries are matched by position, so the library must report members in the order the
        // tool stored them.
        ASSERT_EQ(extracted.entries.size(), c.members.size()) << c.command;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            const auto& [member, source] = c.members[i];
            EXPECT_EQ(extracted.entries[i].name, member) << c.command;
            EXPECT_TRUE(fs::is_regular_file(Work() / "out" / member)) << member;
            if (!source.empty()) {
                EXPECT_EQ(tw::test::ReadFile(Work() / "out" / member),
                          tw::test::ReadFile(Work() / source))
                    << member;
            }
        }
    }
    // "out" still holds the last case extracted. The .deb case comes last in the table, so when
    // its tools exist, its debian-binary member is what remains here.
    if (HaveTools({"dpkg-deb", "xz"})) {
        EXPECT_EQ(tw::test::ReadFile(Work() / "out" / "debian-binary"), "2.0\n");
    }
}

// The payload of an RPM package: its files with their folders.
TEST(UnpackFormats, RpmGivesItsPayload) {
    if (!HaveTools({"rpmbuild"}))
        GTEST_SKIP() << "rpmbuild is not installed";
    tw::test::WriteFile(
        Work() / "x-recipe",
        "Name: x\nVersion: 1\nRelease: 1\nSummary: s\nLicense: MIT\nBuildArch: noarch\n"
        "%description\nd\n%install\nmkdir -p %{buildroot}/usr/share/x\n"
        "printf 'payload\\n' > %{buildroot}/usr/share/x/file.txt\n"
        "%files\n/usr/share/x/file.txt\n");
    // HOME and _topdir keep rpmbuild's files inside the working folder, and the _binary_payload
    // define selects a gzip payload at level 9.
    ASSERT_TRUE(Shell("HOME=$PWD rpmbuild --define \"_topdir $PWD/rpm\" --define '_binary_payload "
                      "w9.gzdio' -bb x-recipe",
                      Work()));
    // This path follows rpmbuild's layout RPMS/<arch>/<name>-<version>-<release>.<arch>.rpm for
    // the recipe's Name x, Version 1, Release 1 and BuildArch noarch.
    const fs::path package = Work() / "rpm/RPMS/noarch/x-1-1.noarch.rpm";
    fs::create_directories(Work() / "out");
    const auto extracted = RunUnpack(package, UNPACK_EXTRACT, Work() / "out");
    ASSERT_TRUE(extracted.Sound()) << extracted.endError;
    EXPECT_EQ(tw::test::ReadFile(Work() / "out/usr/share/x/file.txt"), "payload\n");
}

// Hard links come out as one file under every name, whether the data comes with the first name
// (tar) or with the last (cpio).
TEST(UnpackFormats, HardLinksShareOneFile) {
    if (!HaveTools({"tar", "cpio"}))
        GTEST_SKIP();
    tw::test::WriteFile(Work() / "s" / "one", "shared\n");
    // Three names now share one inode. The link count of 3 checked below proves that extraction
    // made links, not three copies.
    fs::create_hard_link(Work() / "s" / "one", Work() / "s" / "two");
    fs::create_hard_link(Work() / "s" / "one", Work() / "s" / "three");
    ASSERT_TRUE(
        Shell("cd s && find . | cpio -o -H newc > ../h.cpio && tar -cf ../h.tar .", Work()));
    for (const char* archive : {"h.cpio", "h.tar"}) {
        const fs::path out = Work() / (std::string("out-") + archive);
        fs::create_directories(out);
        ASSERT_TRUE(RunUnpack(Work() / archive, UNPACK_EXTRACT, out).Sound()) << archive;
        for (const char* name : {"one", "two", "three"}) {
            EXPECT_EQ(tw::test::ReadFile(out / name), "shared\n") << archive << " " << name;
            EXPECT_EQ(fs::hard_link_count(out / name), 3u) << archive << " " << name;
        }
    }
}

// A GNU sparse file keeps its size and contents, and its holes stay holes.
TEST(UnpackFormats, SparseTarEntriesKeepTheirHoles) {
    if (!HaveTools({"tar", "truncate"}))
        GTEST_SKIP();
    // truncate makes a 64 MiB hole, echo appends 4 bytes of data after it, and --sparse lets tar
    // store only the data regions.
    ASSERT_TRUE(Shell(
        "truncate -s 64M sparse && echo end >> sparse && tar --sparse -czf s.tgz sparse", Work()));
    fs::create_directories(Work() / "out");
    const auto extracted = RunUnpack(Work() / "s.tgz", UNPACK_EXTRACT, Work() / "out");
    ASSERT_TRUE(extracted.Sound()) << extracted.endError;
    EXPECT_EQ(tw::test::ReadFile(Work() / "out/sparse"), tw::test::ReadFile(Work() / "sparse"));
    struct stat info {};
    ASSERT_EQ(stat((Work() / "out/sparse").c_str(), &info), 0);
    // st_blocks counts 512-byte units. Under 1 MiB allocated for a file of about 64 MiB shows that
    // the holes were not written out as zeros.
    EXPECT_LT(info.st_blocks * 512, 1024 * 1024);
}

// A compressed file that holds no archive is one file, named by its gzip header when that
// stores a name, else after the file without the compressor's extension.
TEST(UnpackFormats, SingleCompressedFilesGiveOneFile) {
    struct Case {
        std::vector<std::string> tools;
        std::string command;
        std::string archive;
        std::string extracted;
    };
    // Without -n, gzip stores the input's name, so "stored-name.gz" must extract as notes.txt.
    // With -n, the name comes from the archive minus ".gz". "two.txt.gz" holds two gzip members,
    // the first with two copies and the second with one, and they come out as one file. ": |"
    // feeds gzip no input, which makes an empty file named "nothing".
    const std::vector<Case> cases = {
        {{"gzip"}, "gzip -c notes.txt > stored-name.gz", "stored-name.gz", "notes.txt"},
        {{"gzip"}, "gzip -n -c notes.txt > report.txt.gz", "report.txt.gz", "report.txt"},
        {{"gzip"},
         "cat notes.txt notes.txt | gzip -n > two.txt.gz && gzip -n -c notes.txt >> two.txt.gz",
         "two.txt.gz",
         "two.txt"},
        {{"bzip2"}, "bzip2 -c notes.txt > notes.txt.bz2", "notes.txt.bz2", "notes.txt"},
        {{"xz"}, "xz -c notes.txt > notes.txt.xz", "notes.txt.xz", "notes.txt"},
        {{"lzma"}, "lzma -c notes.txt > notes.txt.lzma", "notes.txt.lzma", "notes.txt"},
        {{"zstd"}, "zstd -q -c notes.txt > notes.txt.zst", "notes.txt.zst", "notes.txt"},
        {{"lz4"}, "lz4 -q -c notes.txt > notes.txt.lz4", "notes.txt.lz4", "notes.txt"},
        {{"lzip"}, "lzip -c notes.txt > notes.txt.lz", "notes.txt.lz", "notes.txt"},
        {{"compress"}, "compress -c notes.txt > notes.txt.Z", "notes.txt.Z", "notes.txt"},
        {{"gzip"}, ": | gzip -n > nothing.gz", "nothing.gz", "nothing"},
    };
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    tw::test::WriteFile(Work() / "notes.txt", text);
    for (const auto& c : cases) {
        if (!HaveTools(c.tools))
            continue;
        // Each case gets its own folder named after its archive, such as out-notes.txt.bz2, so
        // cases that extract the same name never meet.
        const fs::path out = Work() / ("out-" + c.archive);
        fs::create_directories(out);
        ASSERT_TRUE(Shell(c.command, Work())) << c.command;
        const auto extracted = RunUnpack(Work() / c.archive, UNPACK_EXTRACT, out);
        ASSERT_TRUE(extracted.Sound()) << c.archive << ": " << extracted.endError;
        ASSERT_EQ(extracted.entries.size(), 1u) << c.archive;
        EXPECT_EQ(extracted.entries[0].name, c.extracted) << c.archive;
        // Three copies for two.txt.gz: two from the first gzip member plus one from the appended
        // member.
        const std::string expected = c.archive == "nothing.gz"   ? ""
                                     : c.archive == "two.txt.gz" ? text + text + text
                                                                 : text;
        EXPECT_EQ(tw::test::ReadFile(out / c.extracted), expected) << c.archive;
    }
}

// Kinds other libraries own are never read here, nor is a file of no kind at all.
TEST(UnpackFormats, RefusesZipSevenZipAndPlainFiles) {
    tw::test::WriteFile(Work() / "a.txt", "text");
    std::vector<std::string> archives = {"a.txt"};
    // zip and 7z archives are tried only when their tool exists and succeeds. The plain text file
    // is always checked, and each must fail at open with UNPACK_BAD_ARCHIVE.
    if (HaveTools({"zip"}) && Shell("zip -q a.zip a.txt", Work()))
        archives.push_back("a.zip");
    if (HaveTools({"7zz"}) && Shell("7zz a -bd a.7z a.txt", Work()))
        archives.push_back("a.7z");
    for (const auto& archive : archives)
        EXPECT_EQ(RunUnpack(Work() / archive, UNPACK_TEST).openResult, unsigned{UNPACK_BAD_ARCHIVE})
            << archive;
}

} // namespace
