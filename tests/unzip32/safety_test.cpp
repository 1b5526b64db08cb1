/*
 * Extracts archives with hostile entry names, links and control or multibyte bytes in names, and
 * checks what lands on disk. RawStoredZip writes names byte for byte, and WriteZip also writes
 * folders and links. Tree lists the result so that nothing outside the destination goes unnoticed.
 * Each test compares the result code, the printed rows and the exact tree.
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

// Everything below `root`, links not followed.
std::vector<std::string> Tree(const fs::path& root) {
    // A recursive_directory_iterator does not follow directory links by default, so the contents
    // of a link's target are not listed under the link.
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(root))
        names.push_back(item.path().lexically_relative(root).string());
    // Sorting makes the comparison independent of the order in which directory entries are read.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// "./", the destination itself as bsdtar stores it, is a folder that is there already; a file
// of that name has nowhere to go.
TEST(UnzipSafety, HostileNamesAreSkippedAndNothingLandsOutside) {
    const fs::path box = Work() / "box";
    const fs::path destination = box / "out";
    fs::create_directories(destination);
    // The destination sits one level inside box, so a name that climbed out would still show up in
    // Tree(box).
    WriteFile(Work() / "names.zip", tw::test::RawStoredZip({{"./", ""},
                                                            {".", "0"},
                                                            {"../evil.txt", "1"},
                                                            {"/abs.txt", "2"},
                                                            {"C:\\drive.txt", "3"},
                                                            {"a/../../up.txt", "4"},
                                                            {"ok/fine.txt", "5"}}));
    UnzipCall call(Work() / "names.zip");
    call.Extract(destination);
    // Skipped unsafe names make the whole run UZ_SKIPPED, even though the safe entry was
    // extracted.
    EXPECT_EQ(call.Run(), UZ_SKIPPED);
    // The "./" entry gives no row, and "." gives a warning. The backslashes of the drive name are
    // shown as slashes.
    EXPECT_EQ(call.Pieces(),
              (std::vector<std::string>{"  warning: Unsafe path not extracted: ..",
                                        "  warning: Unsafe path not extracted: ../evil.txt.",
                                        "  warning: Unsafe path not extracted: /abs.txt.",
                                        "  warning: Unsafe path not extracted: C:/drive.txt.",
                                        "  warning: Unsafe path not extracted: a/../../up.txt.",
                                        " extracting: ok/fine.txt"}));
    // Only the safe entry exists in box, so none of the rejected names left a file beside or above
    // the destination.
    EXPECT_EQ(Tree(box), (std::vector<std::string>{"out", "out/ok", "out/ok/fine.txt"}));
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST(UnzipSafety, LinksStayInsideAndAreNeverWrittenThrough) {
    const fs::path box = Work() / "box";
    const fs::path destination = box / "out";
    fs::create_directories(destination);
    // The "door" link points to a folder inside the destination, and the entry after it tries to
    // write a file through that link.
    tw::test::WriteZip(Work() / "links.zip", {{"sub/", "", Kind::Folder},
                                              {"sub/real.txt", "real"},
                                              {"inside", "sub/real.txt", Kind::Link},
                                              {"up", "../..", Kind::Link},
                                              {"abs", "/etc", Kind::Link},
                                              {"door", "sub", Kind::Link},
                                              {"door/planted.txt", "planted"}});
    UnzipCall call(Work() / "links.zip");
    call.Extract(destination);
    const int result = call.Run();
    // Either result is accepted, because the skipped links and the refused write through "door"
    // both end the run with an error.
    EXPECT_TRUE(result == UZ_WRITEFAILED || result == UZ_SKIPPED) << result;
    const auto& pieces = call.Pieces();
    ASSERT_EQ(pieces.size(), 7u) << call.Output();
    EXPECT_EQ(pieces[3], "  warning: Unsafe path not extracted: up.");
    EXPECT_EQ(pieces[4], "  warning: Unsafe path not extracted: abs.");
    // The row starts with this text, and the reason after the colon is not checked.
    EXPECT_EQ(pieces[6].rfind("  warning: cannot create door/planted.txt: ", 0), 0u) << pieces[6];
    // A link whose target stays inside is created as a link with its target unchanged and can be
    // read through.
    EXPECT_EQ(fs::read_symlink(destination / "inside"), "sub/real.txt");
    EXPECT_EQ(ReadFile(destination / "inside"), "real");
    // Tree does not follow "door", so out/door appears without contents, and sub holds no
    // planted.txt: nothing was written through the link.
    EXPECT_EQ(Tree(box), (std::vector<std::string>{"out", "out/door", "out/inside", "out/sub",
                                                   "out/sub/real.txt"}));
}

TEST(UnzipSafety, ControlCharactersInNamesBecomeVisibleInRowsAndFiles) {
    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    WriteFile(
        Work() / "ctl.zip",
        tw::test::RawStoredZip({{"evil\n[12/12/26][10:00:00 PM] Processed x\x1b[2J.txt", "x"}}));
    UnzipCall call(Work() / "ctl.zip");
    call.Extract(destination);
    EXPECT_EQ(call.Run(), UZ_OK);
    // Each control character becomes "_", in the row and in the file name alike, so the name
    // cannot start a printed row of its own.
    EXPECT_EQ(call.Pieces(), std::vector<std::string>{
                                 " extracting: evil_[12/12/26][10:00:00 PM] Processed x_[2J.txt"});
    EXPECT_EQ(ReadFile(destination / "evil_[12/12/26][10:00:00 PM] Processed x_[2J.txt"), "x");
}

// In CP932 a character can end in 0x5C, the backslash: such a name is not split there, so no
// hidden ".txt" and no extra folder appears.
TEST(UnzipSafety, ABackslashByteInsideADoubleByteCharacterSplitsNoFolder) {
    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    WriteFile(Work() / "cp932.zip", tw::test::RawStoredZip({{"\x95\x5c.txt", "1"},
                                                            {"dir/\x8e\x9a\x95\x5c.txt", "2"},
                                                            {"win\\sub.txt", "3"}}));
    UnzipCall call(Work() / "cp932.zip");
    call.Extract(destination);
    EXPECT_EQ(call.Run(), UZ_OK);
    // The double-byte names are converted for the rows, and "win\sub.txt" is shown with a slash.
    EXPECT_EQ(call.Pieces(),
              (std::vector<std::string>{" extracting: \xe8\xa1\xa8.txt",
                                        " extracting: dir/\xe5\xad\x97\xe8\xa1\xa8.txt",
                                        " extracting: win/sub.txt"}));
    // Only "win" becomes a folder; the names ending in the 0x5C byte stay single files, "dir"
    // holding one.
    EXPECT_EQ(Tree(destination),
              (std::vector<std::string>{"dir", "dir/\xe5\xad\x97\xe8\xa1\xa8.txt", "win",
                                        "win/sub.txt", "\xe8\xa1\xa8.txt"}));
}
