#include "support/fixtures.h"
#include "support/temp_home.h"
#include "twlib/destination_folder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

class LibsCommonDestination : public testing::Test {
protected:
    fs::path dest = tw::test::CurrentHome().work / "dest";
    fs::path outside = tw::test::CurrentHome().work / "outside";
    void SetUp() override {
        fs::create_directories(dest);
        fs::create_directories(outside);
    }
    int Write(twlib::DestinationFolder& folder, const std::string& rel, const std::string& data,
              bool overwrite) {
        twlib::OutputFile out;
        if (const int error = folder.BeginFile(rel, overwrite, out))
            return error;
        out.Write(data.data(), data.size());
        return out.Commit(1000000000);
    }
};

TEST_F(LibsCommonDestination, WritesFilesAndFoldersWithTheirTime) {
    twlib::DestinationFolder folder(dest.string());
    ASSERT_EQ(folder.OpenError(), 0);
    EXPECT_EQ(folder.MakeFolders("empty/deeper"), 0);
    EXPECT_EQ(Write(folder, "a/b/c.txt", "hello", false), 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "a/b/c.txt"), "hello");
    EXPECT_EQ(folder.ModificationTime("a/b/c.txt"), 1000000000);
    EXPECT_TRUE(fs::is_directory(dest / "empty/deeper"));
    EXPECT_EQ(fs::directory_iterator(dest / "a/b")->path().filename(), "c.txt")
        << "no temporary file is left behind";
}

TEST_F(LibsCommonDestination, ExistingFilesAreKeptOrReplacedAsAsked) {
    twlib::DestinationFolder folder(dest.string());
    ASSERT_EQ(Write(folder, "f.txt", "old", false), 0);
    EXPECT_EQ(Write(folder, "f.txt", "new", false), EEXIST);
    EXPECT_EQ(tw::test::ReadFile(dest / "f.txt"), "old");
    EXPECT_EQ(Write(folder, "f.txt", "new", true), 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "f.txt"), "new");

    twlib::OutputFile abandoned;
    ASSERT_EQ(folder.BeginFile("f.txt", true, abandoned), 0);
    abandoned.Write("partial", 7);
    abandoned.Discard();
    EXPECT_EQ(tw::test::ReadFile(dest / "f.txt"), "new");
    EXPECT_EQ(folder.MakeFolders("f.txt"), ENOTDIR);
    ASSERT_EQ(folder.MakeFolders("d"), 0);
    EXPECT_EQ(Write(folder, "d", "x", true), EISDIR);
}

// Two writers of one name, as two runs into one destination: the name is decided when it is
// created, so without overwrite the later one is refused and the first file stays whole, and
// with overwrite both succeed. An unfinished file is never visible under any name.
TEST_F(LibsCommonDestination, TheNameIsDecidedWhenItIsCreated) {
    twlib::DestinationFolder first(dest.string());
    twlib::DestinationFolder second(dest.string());
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        fs::remove(dest / "same.txt");
        twlib::OutputFile a;
        twlib::OutputFile b;
        ASSERT_EQ(first.BeginFile("same.txt", overwrite, a), 0);
        ASSERT_EQ(second.BeginFile("same.txt", overwrite, b), 0);
        a.Write("first", 5);
        b.Write("second", 6);
        EXPECT_TRUE(fs::is_empty(dest));
        EXPECT_EQ(a.Commit(-1), 0);
        EXPECT_EQ(b.Commit(-1), overwrite ? 0 : EEXIST);
        EXPECT_EQ(tw::test::ReadFile(dest / "same.txt"), overwrite ? "second" : "first");
        EXPECT_EQ(fs::directory_iterator(dest)->path().filename(), "same.txt");
    }
}

TEST_F(LibsCommonDestination, NothingIsEverWrittenThroughALink) {
    fs::create_directory_symlink(outside, dest / "escape");
    fs::create_symlink(outside / "victim.txt", dest / "file-link");
    tw::test::WriteFile(outside / "victim.txt", "untouched");
    twlib::DestinationFolder folder(dest.string());

    EXPECT_NE(Write(folder, "escape/new.txt", "x", true), 0);
    EXPECT_NE(folder.MakeFolders("escape/sub"), 0);
    EXPECT_EQ(Write(folder, "file-link", "x", false), EEXIST);
    EXPECT_EQ(Write(folder, "file-link", "replaced", true), 0);
    EXPECT_EQ(tw::test::ReadFile(outside / "victim.txt"), "untouched");
    EXPECT_FALSE(fs::is_symlink(dest / "file-link"));
    EXPECT_TRUE(fs::is_empty(outside / ".." / "outside") || !fs::exists(outside / "new.txt"));
}

TEST_F(LibsCommonDestination, LinksThatCouldLeadOutAreRefused) {
    twlib::DestinationFolder folder(dest.string());
    ASSERT_EQ(folder.MakeFolders("deep/real"), 0);
    EXPECT_EQ(folder.CreateSymlink("deep/up", "..", false), 0);
    EXPECT_EQ(folder.CreateSymlink("deep/ok", "real/../real", false), 0);
    // "up" points at the destination itself; stepping back over it would leave it.
    EXPECT_EQ(folder.CreateSymlink("deep/out", "up/..", false), EPERM);
    // Over a part that does not exist yet, a later link could make ".." leave.
    EXPECT_EQ(folder.CreateSymlink("deep/later", "missing/../..", false), EPERM);
    EXPECT_EQ(folder.CreateSymlink("abs", "/etc", false), EPERM);
    EXPECT_EQ(folder.CreateSymlink("top", "../outside", false), EPERM);
    EXPECT_EQ(fs::read_symlink(dest / "deep/up"), "..");
    EXPECT_FALSE(fs::exists(dest / "abs"));
}

// More folders than are kept open: a file being written and a link source keep theirs.
TEST_F(LibsCommonDestination, ManyFoldersCutOffNoFileOrLink) {
    twlib::DestinationFolder folder(dest.string());
    twlib::OutputFile first;
    ASSERT_EQ(folder.BeginFile("f0/first.txt", false, first), 0);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(Write(folder, "f" + std::to_string(i) + "/x.txt", "x", false), 0);
    first.Write("late", 4);
    EXPECT_EQ(first.Commit(-1), 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "f0/first.txt"), "late");

    for (int i = 1; i < 100; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(folder.CreateHardLink("links" + n + "/x.txt", "f" + n + "/x.txt", false), 0);
    }
    EXPECT_EQ(fs::hard_link_count(dest / "f1/x.txt"), 2u);
    EXPECT_EQ(fs::hard_link_count(dest / "f99/x.txt"), 2u);
}

// Data at hand goes straight under a free name; a taken one (by a file, a folder, a link
// leading out) is left as it was; a write that fails leaves no name behind.
TEST_F(LibsCommonDestination, ANewFileIsWrittenWholeOnlyUnderAFreeName) {
    twlib::DestinationFolder folder(dest.string());
    tw::test::WriteFile(dest / "file.txt", "older");
    fs::create_directories(dest / "folder.txt");
    tw::test::WriteFile(outside / "target.txt", "outside");
    fs::create_symlink(outside / "target.txt", dest / "link.txt");
    const std::string data = "new data";
    struct Case {
        const char* name;
        int error;
    };
    for (const Case c : {Case{"sub/new.txt", 0}, Case{"file.txt", EEXIST},
                         Case{"folder.txt", EEXIST}, Case{"link.txt", EEXIST}}) {
        std::string leaf;
        auto failedAt = twlib::WriteStep::Commit;
        EXPECT_EQ(folder.WriteNewFile(c.name, data.data(), data.size(), 1000000000, leaf, failedAt),
                  c.error)
            << c.name;
        if (c.error != 0) {
            EXPECT_EQ(failedAt, twlib::WriteStep::Begin) << c.name;
        }
        EXPECT_EQ(leaf, fs::path(c.name).filename().string()) << c.name;
    }
    EXPECT_EQ(tw::test::ReadFile(dest / "sub/new.txt"), data);
    EXPECT_EQ(folder.ModificationTime("sub/new.txt"), 1000000000);
    EXPECT_EQ(tw::test::ReadFile(dest / "file.txt"), "older");
    EXPECT_TRUE(fs::is_directory(dest / "folder.txt"));
    EXPECT_EQ(tw::test::ReadFile(outside / "target.txt"), "outside");

    // A file size limit makes the write fail as a full disk would.
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string leaf;
    auto failedAt = twlib::WriteStep::Begin;
    const int error =
        folder.WriteNewFile("sub/short.txt", data.data(), data.size(), -1, leaf, failedAt);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(failedAt, twlib::WriteStep::Write);
    EXPECT_FALSE(fs::exists(dest / "sub/short.txt"));
}

} // namespace

// Keeping both: the new file takes the first free numbered name, decided as it is created, so
// two writers racing for one name both keep their data; what held the name stays untouched.
TEST_F(LibsCommonDestination, KeepingBothNumbersTheNewFileBeforeItsExtension) {
    const struct {
        std::vector<std::string> existing; // files, or folders when ending in "/"
        std::string asked;
        std::string written;
    } cases[] = {
        {{}, "a.txt", "a.txt"},
        {{"a.txt"}, "a.txt", "a (2).txt"},
        {{"a.txt", "a (2).txt"}, "a.txt", "a (3).txt"},
        {{"README"}, "README", "README (2)"},
        {{"v1.2.tar.gz"}, "v1.2.tar.gz", "v1.2.tar (2).gz"},
        {{".profile"}, ".profile", ".profile (2)"},
        {{"dir.d/"}, "dir.d", "dir (2).d"},
        {{"sub/n.txt"}, "sub/n.txt", "sub/n (2).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        fs::remove_all(dest);
        fs::create_directories(dest);
        for (const auto& name : c.existing) {
            if (name.back() == '/')
                fs::create_directories(dest / name);
            else
                tw::test::WriteFile(dest / name, "old");
        }
        twlib::DestinationFolder folder(dest.string());
        twlib::OutputFile out;
        ASSERT_EQ(folder.BeginFile(c.asked, false, out), 0);
        out.KeepBoth();
        out.Write("new", 3);
        ASSERT_EQ(out.Commit(-1), 0);
        EXPECT_EQ(twlib::WithLeaf(c.asked, out.Leaf()), c.written);
        EXPECT_EQ(tw::test::ReadFile(dest / c.written), "new");
        for (const auto& name : c.existing) {
            if (name.back() != '/') {
                EXPECT_EQ(tw::test::ReadFile(dest / name), "old");
            }
        }
    }

    // Two writers of one name at once, each numbered at its own creation.
    fs::remove_all(dest);
    fs::create_directories(dest);
    twlib::DestinationFolder first(dest.string());
    twlib::DestinationFolder second(dest.string());
    twlib::OutputFile a;
    twlib::OutputFile b;
    ASSERT_EQ(first.BeginFile("same.txt", false, a), 0);
    ASSERT_EQ(second.BeginFile("same.txt", false, b), 0);
    a.KeepBoth();
    b.KeepBoth();
    a.Write("first", 5);
    b.Write("second", 6);
    EXPECT_EQ(a.Commit(-1), 0);
    EXPECT_EQ(b.Commit(-1), 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "same.txt"), "first");
    EXPECT_EQ(tw::test::ReadFile(dest / "same (2).txt"), "second");
}

TEST_F(LibsCommonDestination, KeepingBothLinksTakeANumberedNameToo) {
    twlib::DestinationFolder folder(dest.string());
    ASSERT_EQ(Write(folder, "f.txt", "data", false), 0);
    ASSERT_EQ(folder.CreateSymlink("l", "f.txt", false), 0);
    std::string symlinkAs;
    EXPECT_EQ(folder.CreateSymlink("l", "f.txt", false, &symlinkAs), 0);
    EXPECT_EQ(symlinkAs, "l (2)");
    EXPECT_EQ(fs::read_symlink(dest / "l (2)"), "f.txt");
    std::string hardLinkAs;
    EXPECT_EQ(folder.CreateHardLink("f.txt", "f.txt", false, &hardLinkAs), 0);
    EXPECT_EQ(hardLinkAs, "f (2).txt");
    EXPECT_EQ(tw::test::ReadFile(dest / "f (2).txt"), "data");
}
