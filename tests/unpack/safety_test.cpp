#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unpack_client.h"

#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unpack.h>

namespace fs = std::filesystem;
using tw::test::RunUnpack;
using tw::test::Work;

namespace {

struct TarEntry {
    std::string name;
    unsigned type;    // AE_IFREG, AE_IFDIR, AE_IFLNK, or 0 for a hard link
    std::string data; // a link's target for links
};

void WriteTar(const fs::path& path, const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (e.type == 0) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.data.c_str());
        } else {
            archive_entry_set_filetype(entry, e.type);
        }
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.data.c_str());
        if (e.type == AE_IFREG)
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG)
            archive_write_data(writer, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_free(writer);
}

// The names below `root`, links not followed.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& [name, what] : tw::test::ExtractedTree(root))
        names.push_back(name);
    return names;
}

} // namespace

// A hostile tar: names that climb out or start at the root, links that lead out and a file
// through each, a hard link to a file outside, a file through a link that stayed inside. Nothing
// lands outside the destination, each such entry is refused on its own (a file whose link was
// refused lands in a folder of that name), and the sound entries around them are extracted.
TEST(UnpackSafety, HostileTarWritesNothingOutside) {
    const fs::path box = Work() / "box";
    const fs::path out = box / "out";
    fs::create_directories(out);
    tw::test::WriteFile(box / "victim.txt", "keep");
    const std::string absolute = (box / "abs.txt").string();
    WriteTar(Work() / "evil.tgz", {
                                      {"good.txt", AE_IFREG, "good"},
                                      {"../climb.txt", AE_IFREG, "1"},
                                      {"a/../../climb2.txt", AE_IFREG, "2"},
                                      {absolute, AE_IFREG, "3"},
                                      {"up", AE_IFLNK, ".."},
                                      {"up/through.txt", AE_IFREG, "4"},
                                      {"abs", AE_IFLNK, box.string()},
                                      {"abs/through2.txt", AE_IFREG, "5"},
                                      {"victim", 0, "../victim.txt"},
                                      {"inside", AE_IFLNK, "good.txt"},
                                      {"hard", 0, "good.txt"},
                                      {"dirlink", AE_IFLNK, "dir"},
                                      {"dir/", AE_IFDIR, ""},
                                      {"dir/last.txt", AE_IFREG, "last"},
                                      {"dirlink/through3.txt", AE_IFREG, "6"},
                                  });
    const auto pass = RunUnpack(Work() / "evil.tgz", UNPACK_EXTRACT, out);
    ASSERT_EQ(pass.endResult, UNPACK_END_ARCHIVE) << pass.endError;

    EXPECT_EQ(Tree(box), (std::vector<std::string>{"out", "out/abs", "out/abs/through2.txt",
                                                   "out/dir", "out/dir/last.txt", "out/dirlink",
                                                   "out/good.txt", "out/hard", "out/inside",
                                                   "out/up", "out/up/through.txt", "victim.txt"}));
    EXPECT_EQ(tw::test::ReadFile(box / "victim.txt"), "keep");
    EXPECT_EQ(tw::test::ReadFile(out / "hard"), "good");
    EXPECT_EQ(fs::read_symlink(out / "inside"), "good.txt");
    EXPECT_EQ(pass.entries.back().result, UNPACK_ECREATE);
    for (const auto& entry : pass.entries) {
        const bool sound = entry.name == "good.txt" || entry.name == "inside" ||
                           entry.name == "hard" || entry.name.starts_with("dir") ||
                           entry.name.ends_with("/through.txt") ||
                           entry.name.ends_with("through2.txt");
        if (entry.name == "dirlink/through3.txt")
            continue;
        EXPECT_EQ(entry.result == UNPACK_SUCCESS, sound) << entry.name << ": " << entry.error;
    }
}

// With overwriting off an existing file stays and is reported as there; with it on, replaced.
TEST(UnpackSafety, OverwriteIsTheCallersChoice) {
    WriteTar(Work() / "a.tgz", {{"f.txt", AE_IFREG, "new"}});
    tw::test::WriteFile(Work() / "out" / "f.txt", "old");
    auto pass = RunUnpack(Work() / "a.tgz", UNPACK_EXTRACT, Work() / "out", false);
    ASSERT_EQ(pass.entries.size(), 1u);
    EXPECT_EQ(pass.entries[0].result, UNPACK_EXISTS);
    EXPECT_EQ(tw::test::ReadFile(Work() / "out" / "f.txt"), "old");
    pass = RunUnpack(Work() / "a.tgz", UNPACK_EXTRACT, Work() / "out", true);
    EXPECT_TRUE(pass.Sound());
    EXPECT_EQ(tw::test::ReadFile(Work() / "out" / "f.txt"), "new");
}

// Keeping both: what holds a name stays, and a hard link names the file as it was written.
TEST(UnpackSafety, KeepingBothNumbersFilesAndLinks) {
    WriteTar(Work() / "k.tgz", {{"f.txt", AE_IFREG, "new"},
                                {"hard.txt", 0, "f.txt"},
                                {"soft", AE_IFLNK, "f.txt"},
                                {"g.txt", AE_IFREG, "free"}});
    for (const char* taken : {"f.txt", "hard.txt", "soft"})
        tw::test::WriteFile(Work() / "out" / taken, "old");
    const auto pass = RunUnpack(Work() / "k.tgz", UNPACK_EXTRACT, Work() / "out", false, true);
    ASSERT_TRUE(pass.Sound());
    std::vector<std::string> written;
    for (const auto& entry : pass.entries)
        written.push_back(entry.written);
    EXPECT_EQ(written,
              (std::vector<std::string>{"f (2).txt", "hard (2).txt", "soft (2)", "g.txt"}));
    for (const char* taken : {"f.txt", "hard.txt", "soft"})
        EXPECT_EQ(tw::test::ReadFile(Work() / "out" / taken), "old") << taken;
    EXPECT_TRUE(fs::equivalent(Work() / "out" / "hard (2).txt", Work() / "out" / "f (2).txt"));
    EXPECT_EQ(fs::read_symlink(Work() / "out" / "soft (2)"), "f.txt");
    EXPECT_EQ(tw::test::ReadFile(Work() / "out" / "g.txt"), "free");
}
