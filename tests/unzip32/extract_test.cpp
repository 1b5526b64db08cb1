/*
 * Drives the library's single entry point through UnzipCall to extract archives, then checks the
 * printed rows, the result codes, the callback record and the files written. Archives come from
 * the fixture writers, from the zip and 7zz tools, or are built byte by byte. They cover stored
 * and compressed data, self-extracting prefixes, Zip64, name code pages, overwrite and selection
 * options, flat extraction, a stop from the service callback and a write failure. The last two
 * tests check the exported record layouts and parameter checks, and that the shared library
 * exports its entry point while keeping an internal symbol hidden.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <cstddef>
#include <dlfcn.h>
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

// Creating a folder that already exists is no error, so tests that call this more than once simply
// reuse out.
fs::path MakeDestination() {
    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    return destination;
}

// A folder, a file inside it, a large file and an empty one: four members, which the tests expect
// in NumMembers and in this order in the service callback.
const std::vector<ZipEntry> kTree = {
    {"docs/", "", Kind::Folder},
    {"docs/a.txt", "alpha\n"},
    {"big.txt", std::string(300000, 'x')},
    {"empty.txt", ""},
};

} // namespace

TEST(UnzipExtract, WritesEveryEntryAndPrintsOnePiecePerEntry) {
    const fs::path archive = Work() / "tree.zip";
    // The same tree is written once stored and once with the writer's default. The loop expects
    // the stored archive to print extracting and the other to print inflating, with both verbs
    // padded to the same width.
    tw::test::WriteZip(archive, kTree, tw::test::ZipWriteOptions::Stored());
    tw::test::WriteZip(Work() / "deflated.zip", kTree);
    for (const auto& [file, verb] :
         {std::pair{"tree.zip", " extracting: "}, std::pair{"deflated.zip", "  inflating: "}}) {
        SCOPED_TRACE(file);
        const fs::path destination = Work() / (std::string(file) + ".out");
        fs::create_directories(destination);
        UnzipCall call(Work() / file);
        call.Extract(destination);
        EXPECT_EQ(call.Run(), UZ_OK);
        const std::vector<std::string> expected = {
            "   creating: docs/", verb + std::string("docs/a.txt"), verb + std::string("big.txt"),
            verb + std::string("empty.txt")};
        EXPECT_EQ(call.Pieces(), expected);
        // The folder counts as a member too, so the count is four although only three files are
        // written.
        EXPECT_EQ(call.functions.NumMembers, 4u);
        EXPECT_EQ(call.serviceEntries,
                  (std::vector<std::string>{"docs/", "docs/a.txt", "big.txt", "empty.txt"}));
        EXPECT_EQ(ReadFile(destination / "docs/a.txt"), "alpha\n");
        EXPECT_EQ(ReadFile(destination / "big.txt"), std::string(300000, 'x'));
        EXPECT_TRUE(fs::is_regular_file(destination / "empty.txt"));
        // The written file must carry the entry's time, 1700000000 seconds after the epoch,
        // converted through the system clock to the filesystem clock so the two can be compared.
        EXPECT_EQ(fs::last_write_time(destination / "docs/a.txt"),
                  fs::file_time_type::clock::from_sys(
                      std::chrono::system_clock::from_time_t(1700000000)));
    }
}

TEST(UnzipExtract, DecodesEveryMethodTheToolsWrite) {
    // Twenty thousand numbered lines give each method enough input to produce a real compressed
    // stream.
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 20000; ++i)
            t += "line " + std::to_string(i) + "\n";
        return t;
    }();
    WriteFile(Work() / "src/c.txt", text);
    struct Case {
        const char* name;
        std::string command; // run in src/, writes ../NAME.zip
    };
    const std::vector<Case> cases = {
        {"zip-deflate", "zip -q ../zip-deflate.zip c.txt"},
        {"zip-bzip2", "zip -q -Z bzip2 ../zip-bzip2.zip c.txt"},
        {"7z-lzma", "7zz a -tzip -mm=LZMA ../7z-lzma.zip c.txt"},
        {"7z-xz", "7zz a -tzip -mm=XZ ../7z-xz.zip c.txt"},
        {"7z-ppmd", "7zz a -tzip -mm=PPMd ../7z-ppmd.zip c.txt"},
        {"7z-bzip2", "7zz a -tzip -mm=BZip2 ../7z-bzip2.zip c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each command runs from src, so the archive stores the bare name c.txt; the tool's output
        // is discarded, and a missing or failing tool fails the test at once.
        const std::string command =
            "cd '" + (Work() / "src").string() + "' && " + c.command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const fs::path destination = Work() / c.name;
        fs::create_directories(destination);
        UnzipCall call(Work() / (std::string(c.name) + ".zip"));
        call.Extract(destination);
        EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
        // Every compressed method prints inflating, whatever its algorithm.
        EXPECT_EQ(call.Pieces(), std::vector<std::string>{"  inflating: c.txt"});
        EXPECT_EQ(ReadFile(destination / "c.txt"), text);
    }
}

TEST(UnzipExtract, ReadsSelfExtractingZip64AndCp437Archives) {
    tw::test::WriteZip(Work() / "plain.zip", kTree);
    // 40000 filler bytes after an MZ start push the whole archive forward, so every offset stored
    // in it is off by that much, and the archive must still be found and read.
    WriteFile(Work() / "setup.exe",
              "MZ" + std::string(40000, '\x90') + ReadFile(Work() / "plain.zip"));
    tw::test::WriteZip(Work() / "zip64.zip", kTree, tw::test::ZipWriteOptions::Zip64());
    // 0x81 is u-umlaut in CP437; the second name carries the UTF-8 flag.
    WriteFile(Work() / "names.zip",
              tw::test::RawStoredZip({{"gr\x81n.txt", "g"}, {"\xc3\xa9t\xc3\xa9.txt", "e", true}}));
    for (const char* file : {"setup.exe", "zip64.zip"}) {
        SCOPED_TRACE(file);
        const fs::path destination = Work() / (std::string(file) + ".out");
        fs::create_directories(destination);
        UnzipCall call(Work() / file);
        call.Extract(destination);
        EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
        // Both variants must yield the same four members as the plain tree.
        EXPECT_EQ(call.functions.NumMembers, 4u);
        EXPECT_EQ(ReadFile(destination / "docs/a.txt"), "alpha\n");
    }
    const fs::path destination = MakeDestination();
    UnzipCall call(Work() / "names.zip");
    call.Extract(destination);
    EXPECT_EQ(call.Run(), UZ_OK);
    EXPECT_EQ(call.Pieces(), (std::vector<std::string>{" extracting: gr\xc3\xbcn.txt",
                                                       " extracting: \xc3\xa9t\xc3\xa9.txt"}));
    EXPECT_EQ(ReadFile(destination / "gr\xc3\xbcn.txt"), "g");
    EXPECT_EQ(ReadFile(destination / "\xc3\xa9t\xc3\xa9.txt"), "e");
}

// Without the UTF-8 flag a name is CP437, as DOS and Windows archivers write it; a Unix archiver
// (Info-ZIP's zip, for one) writes the system's own bytes, which today are UTF-8.
TEST(UnzipExtract, NamesWithoutTheUtf8FlagAreReadAsTheirSystemWroteThem) {
    // Host 3 is Unix and host 0 is DOS. The cases expect a Unix name to be kept as UTF-8 when its
    // bytes are valid UTF-8 and read as CP437 otherwise, and a DOS name always to be read byte by
    // byte as CP437, so a two-byte sequence becomes two characters.
    const struct {
        const char* stored;
        std::uint8_t host;
        const char* extracted;
    } cases[] = {
        {"caf\xc3\xa9.txt", 3, "caf\xc3\xa9.txt"},                 // UTF-8 from Unix
        {"caf\x82.txt", 3, "caf\xc3\xa9.txt"},                     // no UTF-8, so CP437
        {"caf\xc3\xa9.txt", 0, "caf\xe2\x94\x9c\xe2\x8c\x90.txt"}, // from DOS: CP437
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extracted);
        // The fields are the name, the data, the UTF-8 flag left off, and the host; both the row
        // and the file must use the converted name.
        WriteFile(Work() / "names.zip", tw::test::RawStoredZip({{c.stored, "x", false, c.host}}));
        fs::remove_all(Work() / "out");
        const fs::path destination = MakeDestination();
        UnzipCall call(Work() / "names.zip");
        call.Extract(destination);
        EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
        EXPECT_EQ(call.Pieces(),
                  std::vector<std::string>{std::string(" extracting: ") + c.extracted});
        EXPECT_EQ(ReadFile(destination / c.extracted), "x");
    }
}

TEST(UnzipExtract, ExistingTargetsFollowTheOverwriteOptions) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"a.txt", "new"}, {"b.txt", "created"}});
    struct Case {
        const char* name;
        void (*set)(UZOPTIONS&);
        std::time_t existingTime;
        std::vector<std::string> pieces;
        int result;
        std::string content; // of a.txt afterwards
        bool bCreated;
    };
    // The two times lie on either side of the time stored for a.txt, as newer-keeps and
    // newer-replaces show, so extractOnlyNewer can go either way.
    const std::time_t older = 1600000000;
    const std::time_t newer = 1800000000;
    // With no option set, an existing file is skipped and the call reports UZ_SKIPPED even though
    // b.txt is still written; freshen only replaces files that already exist, so it never creates
    // b.txt.
    const std::vector<Case> cases = {
        {"keep",
         [](UZOPTIONS&) {},
         older,
         {"  skipping: Target file exists\\a.txt", "  inflating: b.txt"},
         UZ_SKIPPED,
         "old",
         true},
        {"overwrite",
         [](UZOPTIONS& o) { o.alwaysOverwrite = 1; },
         newer,
         {"  inflating: a.txt", "  inflating: b.txt"},
         UZ_OK,
         "new",
         true},
        {"newer-keeps",
         [](UZOPTIONS& o) { o.extractOnlyNewer = 1; },
         newer,
         {"  skipping: Target file newer\\a.txt", "  inflating: b.txt"},
         UZ_SKIPPED,
         "old",
         true},
        {"newer-replaces",
         [](UZOPTIONS& o) { o.extractOnlyNewer = 1; },
         older,
         {"  inflating: a.txt", "  inflating: b.txt"},
         UZ_OK,
         "new",
         true},
        {"freshen",
         [](UZOPTIONS& o) { o.freshen = 1; },
         older,
         {"  inflating: a.txt"},
         UZ_OK,
         "new",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = Work() / c.name;
        WriteFile(destination / "a.txt", "old");
        fs::last_write_time(destination / "a.txt",
                            fs::file_time_type::clock::from_sys(
                                std::chrono::system_clock::from_time_t(c.existingTime)));
        UnzipCall call(archive);
        call.Extract(destination);
        c.set(call.options);
        EXPECT_EQ(call.Run(), c.result);
        EXPECT_EQ(call.Pieces(), c.pieces);
        EXPECT_EQ(ReadFile(destination / "a.txt"), c.content);
        EXPECT_EQ(fs::exists(destination / "b.txt"), c.bCreated);
    }
}

TEST(UnzipExtract, SelectsByIncludeNamesAndDropsByExcludeMasks) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"Temp/", "", Kind::Folder},
                                 {"Temp/a.doc", "1"},
                                 {"notes.txt.bak", "2"},
                                 {"mytemplate.dot", "3"},
                                 {"keep/b.c", "4"},
                                 {"keep/c.h", "5"}});
    struct Case {
        const char* name;
        std::vector<std::string> include, exclude;
        std::vector<std::string> written;
        int result;
    };
    // The cases expect exclude masks to match anywhere in the path and to ignore case: temp drops
    // Temp/a.doc and mytemplate.dot, *.txt drops notes.txt.bak, B.C drops keep/b.c, and ** drops
    // nothing. An include name that matches nothing gives UZ_NOMATCH, while the entries that do
    // match are still written.
    const std::vector<Case> cases = {
        {"masks", {}, {"*.txt", "temp"}, {"keep/b.c", "keep/c.h"}, UZ_OK},
        {"star-only",
         {},
         {"**"},
         {"Temp/a.doc", "notes.txt.bak", "mytemplate.dot", "keep/b.c", "keep/c.h"},
         UZ_OK},
        {"include", {"keep/*.?", "*.dot"}, {}, {"mytemplate.dot", "keep/b.c", "keep/c.h"}, UZ_OK},
        {"include-and-mask", {"keep/*"}, {"B.C"}, {"keep/c.h"}, UZ_OK},
        {"unmatched", {"nothing*", "keep/b.c"}, {}, {"keep/b.c"}, UZ_NOMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = Work() / c.name;
        fs::create_directories(destination);
        UnzipCall call(archive);
        call.Extract(destination);
        call.include = c.include;
        call.exclude = c.exclude;
        EXPECT_EQ(call.Run(), c.result) << call.Output();
        std::vector<std::string> written;
        // Only regular files are collected, so created folders such as Temp/ do not count; sorting
        // both lists makes the check independent of extraction order.
        for (const auto& item : fs::recursive_directory_iterator(destination))
            if (item.is_regular_file())
                written.push_back(item.path().lexically_relative(destination).string());
        std::sort(written.begin(), written.end());
        auto expected = c.written;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        // NumMembers counts every entry in the archive, whether selected or not.
        EXPECT_EQ(call.functions.NumMembers, 6u);
    }
}

TEST(UnzipExtract, WithoutFoldersWritesFlatAndBlanksCanBecomeUnderscores) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"sub dir/", "", Kind::Folder}, {"sub dir/my file.txt", "x"}});
    const fs::path destination = MakeDestination();
    UnzipCall call(archive);
    call.Extract(destination);
    // Flat extraction writes my file.txt straight into the destination, and spaceToUnderscore
    // turns its blank into _; the printed row still shows the stored name.
    call.options.recreateFolders = 0;
    call.options.spaceToUnderscore = 1;
    EXPECT_EQ(call.Run(), UZ_OK);
    EXPECT_EQ(call.Pieces(), std::vector<std::string>{"  inflating: sub dir/my file.txt"});
    EXPECT_EQ(ReadFile(destination / "my_file.txt"), "x");
    EXPECT_FALSE(fs::exists(destination / "sub dir"));
}

TEST(UnzipExtract, ServiceCallbackStopsTheCallAtOnce) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}});
    const fs::path destination = MakeDestination();
    UnzipCall call(archive);
    call.Extract(destination);
    // The callback is called for 1.txt and then for 2.txt; the expectations show that the stop
    // ends the run with UZ_STOPPED before 2.txt is written.
    call.stopAtCall = 1;
    EXPECT_EQ(call.Run(), UZ_STOPPED);
    EXPECT_EQ(call.Pieces(), std::vector<std::string>{"  inflating: 1.txt"});
    EXPECT_EQ(call.serviceEntries, (std::vector<std::string>{"1.txt", "2.txt"}));
    EXPECT_FALSE(fs::exists(destination / "2.txt"));
}

TEST(UnzipExtract, UnwritableEntriesAreReportedAndTheRestGoesOn) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"blocker/a.txt", "1"}, {"b.txt", "2"}});
    const fs::path destination = MakeDestination();
    // A file where a folder must go fails for every user, root included.
    WriteFile(destination / "blocker", "in the way");
    UnzipCall call(archive);
    call.Extract(destination);
    // The failed entry gives its own warning row and the result UZ_WRITEFAILED, yet b.txt after it
    // is still written and the blocking file is left untouched.
    EXPECT_EQ(call.Run(), UZ_WRITEFAILED);
    EXPECT_EQ(call.Pieces(),
              (std::vector<std::string>{"  warning: cannot create blocker/a.txt: Not a directory.",
                                        "  inflating: b.txt"}));
    EXPECT_EQ(ReadFile(destination / "blocker"), "in the way");
    EXPECT_EQ(ReadFile(destination / "b.txt"), "2");
}

TEST(UnzipInterface, RecordsKeepTheirFieldOrderAndBadRecordsAreRefused) {
    // These offsets fix the record layout that callers compile against; a moved field would shift
    // every later field for them.
    EXPECT_EQ(offsetof(UZOPTIONS, extractOnlyNewer), 0u);
    EXPECT_EQ(offsetof(UZOPTIONS, test), 20u);
    EXPECT_EQ(offsetof(UZOPTIONS, list), 24u);
    EXPECT_EQ(offsetof(UZOPTIONS, recreateFolders), 36u);
    EXPECT_EQ(offsetof(UZOPTIONS, alwaysOverwrite), 40u);
    EXPECT_EQ(offsetof(UZOPTIONS, privileges), 56u);
    // The pointer follows privileges at 56: on 32-bit systems it comes right after, at 60, and on
    // 64-bit systems it is aligned up to 64.
    EXPECT_EQ(offsetof(UZOPTIONS, archivePath), sizeof(void*) == 4 ? 60u : 64u);
    // Six pointer-sized members come before TotalCompressedSize, and NumMembers lies 12 bytes
    // after it.
    EXPECT_EQ(offsetof(USERFUNCTIONS, TotalCompressedSize), 6 * sizeof(void*));
    EXPECT_EQ(offsetof(USERFUNCTIONS, NumMembers) - offsetof(USERFUNCTIONS, TotalCompressedSize),
              12u);

    UZOPTIONS options{};
    USERFUNCTIONS functions{};
    // Each of these calls lacks one required piece: the archive path, the options, the functions,
    // or a list to go with a nonzero first count.
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &functions), UZ_BADPARAM);
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, nullptr, &functions), UZ_BADPARAM);
    std::string path = (Work() / "a.zip").string();
    options.archivePath = path.data();
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, nullptr), UZ_BADPARAM);
    EXPECT_EQ(Wiz_SingleEntryUnzip(2, nullptr, 0, nullptr, &options, &functions), UZ_BADPARAM);
}

TEST(UnzipInterface, LoadsByFileNameWithOnlyTheEntryPointVisible) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so only what dlsym finds
    // through this handle counts.
    void* library = dlopen((tw::test::BinDir() / "libunzip32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "Wiz_SingleEntryUnzip"), nullptr);
    // An internal C++ function, looked up by its mangled name, must not be exported.
    EXPECT_EQ(dlsym(library, "_ZN7unzip3210RunArchiveERKNS_10RunOptionsEP13USERFUNCTIONS"),
              nullptr);
    dlclose(library);
}
