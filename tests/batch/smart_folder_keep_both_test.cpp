// The own-name folder only when an archive needs one, and keeping both files where a name is
// taken, for each format, through the program as a script runs it.
#include "batch/batch_runner.h"
#include "support/ace_writer.h"
#include "support/rar_writer.h"
#include "support/sevenzip_tool.h"

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// The five formats each test runs through. ExtensionOf gives each one's file ending, and Archive
// picks a writer by it.
enum class Format { Zip, Rar, Ace, SevenZip, TarGz };

// One entry of a test archive. A folder item carries no data and becomes a directory entry, or a
// directory where a tool builds the archive from a tree.
struct Item {
    std::string name; // "/" between folders
    std::string data;
    bool folder = false;
};

// TarGz breaks out to the shared return below, so it gets ".tar.gz", and so would any value
// outside the five.
const char* ExtensionOf(Format format) {
    switch (format) {
    case Format::Zip:
        return ".zip";
    case Format::Rar:
        return ".rar";
    case Format::Ace:
        return ".ace";
    case Format::SevenZip:
        return ".7z";
    case Format::TarGz:
        break;
    }
    return ".tar.gz";
}

class SmartFolderKeepBothTest : public BatchRunTest {
protected:
    // Writes the items into the work folder as stem plus the format's extension and returns that
    // path. ZIP goes through Zip, RAR and ACE through their in-memory writers, and 7z and tar.gz
    // through Tool. ACE is simply the case left once every other format has returned.
    fs::path Archive(Format format, const std::string& stem, const std::vector<Item>& items) {
        const fs::path path = work / (stem + ExtensionOf(format));
        if (format == Format::Zip) {
            std::vector<ZipEntry> entries;
            for (const auto& item : items)
                entries.push_back({item.name, item.data,
                                   item.folder ? ZipEntry::Kind::Folder : ZipEntry::Kind::File});
            return Zip(path, entries);
        }
        if (format == Format::Rar) {
            std::vector<RarTestEntry> entries;
            for (const auto& item : items)
                entries.push_back({.name = item.name, .data = item.data, .folder = item.folder});
            WriteFile(path, MakeRar(entries));
            return path;
        }
        if (format == Format::SevenZip || format == Format::TarGz)
            return Tool(format, path, items);
        std::vector<ace::Entry> entries;
        for (const auto& item : items)
            entries.push_back({.name = item.name, .data = item.data, .directory = item.folder});
        WriteFile(path, ace::Write(entries));
        return path;
    }

    // 7zz and tar, given the items laid out in a folder of their own.
    fs::path Tool(Format format, const fs::path& path, const std::vector<Item>& items) {
        // The tree folder is named after the archive's file name, so archives built in one test
        // each get a folder of their own.
        const fs::path tree = work / ("tree-" + path.filename().string());
        fs::create_directories(tree);
        std::string names;
        for (const auto& item : items) {
            if (item.folder)
                fs::create_directories(tree / item.name);
            else
                WriteFile(tree / item.name, item.data);
            // The names are gathered in the order given, each in single quotes, to be listed to
            // tar.
            names += " '" + item.name + "'";
        }
        // --no-recursion and the explicit list put only the given items into the archive, folders
        // as entries of their own. "-T /dev/null" adds an empty file list, so tar still writes an
        // archive for the "empty" layout, which has no names. 7zz is given the whole tree and no
        // extra switches.
        const bool made =
            format == Format::SevenZip
                ? Make7z(path, tree, "")
                : std::system(("tar -czf '" + path.string() + "' --no-recursion -C '" +
                               tree.string() + "'" + names + " -T /dev/null")
                                  .c_str()) == 0;
        // ASSERT_TRUE cannot be used in a function that returns a value. A failed build is
        // therefore reported, and the path is returned anyway, so the checks that follow fail in
        // its place.
        EXPECT_TRUE(made) << path;
        return path;
    }
};

const Format kFormats[] = {Format::Zip, Format::Rar, Format::Ace, Format::SevenZip, Format::TarGz};
// Those whose libraries have an older build, from before keeping both.
const Format kFormatsWithLegacyLibraries[] = {Format::Zip, Format::Rar, Format::Ace,
                                              Format::SevenZip};

TEST_F(SmartFolderKeepBothTest, TheOwnNameFolderIsMadeOnlyForSeveralItemsAtTheTop) {
    const struct {
        const char* stem;
        std::vector<Item> items;
        const char* folder; // the destination row's folder below the run's
        std::vector<const char*> written;
    } layouts[] = {
        {"one", {{"f.txt", "f"}}, "", {"f.txt"}},
        {"folder", {{"docs", "", true}, {"docs/a.txt", "a"}}, "", {"docs/a.txt"}},
        {"pack", {{"pack", "", true}, {"pack/p.txt", "p"}}, "", {"pack/p.txt"}},
        {"many", {{"m.txt", "m"}, {"sub/n.txt", "n"}}, "many/", {"many/m.txt", "many/sub/n.txt"}},
        {"empty", {}, "", {}},
    };
    // Each format writes to a destination of its own, such as "out.zip", so what one format leaves
    // behind never meets another's checks.
    for (const Format format : kFormats) {
        const std::string out = std::string("out") + ExtensionOf(format);
        SCOPED_TRACE(out);
        // All five layouts go into a single run, in order, so each archive's row must follow the
        // previous archive's "Done".
        QStringList arguments{"--smart-folder", "--dest", QString::fromStdString(out)};
        for (const auto& layout : layouts)
            arguments << Q(Archive(format, layout.stem, layout.items));
        const BatchRun run = Batch(arguments);

        for (const auto& layout : layouts) {
            SCOPED_TRACE(layout.stem);
            const QString archiveRow =
                "Archive: " + QString::fromLatin1(layout.stem) + ExtensionOf(format);
            // A missing row ends the whole test, because ASSERT returns from the test body and
            // leaves the remaining formats unchecked.
            const qsizetype at = IndexOf(run.rows, archiveRow);
            ASSERT_GE(at, 0);
            // The listing's rows ("ZIP file is empty") waited for the archive's own.
            EXPECT_TRUE(at == 0 || run.rows.value(at - 1) == u"Done")
                << run.rows.value(at - 1).toStdString();
            // Worked: "many" holds m.txt and the folder sub, two items at the top, so its row ends
            // in "many/". "pack" holds a single folder, so its row names the run's folder alone.
            EXPECT_EQ(run.rows.value(at + 1),
                      "Destination: " + Destination(out.c_str()) + layout.folder);
            for (const char* file : layout.written)
                EXPECT_TRUE(fs::is_regular_file(work / out / file)) << file;
        }
        // "pack" already holds a top folder named like the archive. Wrapping it in another folder
        // of that name would give pack/pack.
        EXPECT_FALSE(fs::exists(work / out / "pack" / "pack")) << "never nested twice";
        // None of these three has more than one item at the top, and "empty" has none, so no
        // folder named after them may appear.
        for (const char* stem : {"one", "folder", "empty"})
            EXPECT_FALSE(fs::exists(work / out / stem)) << stem;
    }
}

// Keeping both wins over overwriting: what was there stays, the new file is numbered.
TEST_F(SmartFolderKeepBothTest, KeepingBothNumbersNewFilesInEveryFormat) {
    // Each item lines up with the names entry at the same position, which is how the loop below
    // pairs them.
    const std::vector<Item> items = {
        {"a.txt", "new a"},        {"notes", "new notes"}, {"v1.2.tar.gz", "new v"},
        {"dir.d", "new dir file"}, {"sub/b.txt", "new b"},
    };
    const struct {
        const char* existing;
        const char* written;
    } names[] = {
        {"a.txt", "a (3).txt"}, // "a (2).txt" is taken too
        {"notes", "notes (2)"},         {"v1.2.tar.gz", "v1.2.tar (2).gz"},
        {"dir.d/", "dir (2).d"}, // a folder holds the name
        {"sub/b.txt", "sub/b (2).txt"},
    };
    for (const Format format : kFormats) {
        const std::string out = std::string("kept") + ExtensionOf(format);
        SCOPED_TRACE(out);
        // Since "a (2).txt" is taken as well, the new a.txt must go on to number 3.
        WriteFile(work / out / "a (2).txt", "old");
        for (const auto& name : names) {
            // A trailing "/" means the name is held by a folder, not a file.
            if (std::string(name.existing).back() == '/')
                fs::create_directories(work / out / name.existing);
            else
                WriteFile(work / out / name.existing, "old");
        }
        // Both --keep-both and --overwrite are given, so the run shows which of the two wins.
        const BatchRun run = Batch({Q(Archive(format, "both", items)), "--keep-both", "--overwrite",
                                    "--dest", QString::fromStdString(out)});
        EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
        for (std::size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(names[i].written);
            // The index is not kept; only the lookup of the row matters here.
            IndexOf(run.rows, "Processed " + QString::fromLatin1(names[i].written));
            // Worked: "v1.2.tar.gz" becomes "v1.2.tar (2).gz", so the number goes in before the
            // last extension only.
            EXPECT_EQ(ReadFile(work / out / names[i].written), items[i].data);
            // A folder holding the name has no content to compare.
            if (std::string(names[i].existing).back() != '/') {
                EXPECT_EQ(ReadFile(work / out / names[i].existing), "old");
            }
        }
        EXPECT_EQ(ReadFile(work / out / "a (2).txt"), "old");
    }
}

// Libraries from before keeping both still serve: the engines fall back to "Overwrite", here
// off, so a taken name is kept and reported as it always was.
TEST_F(SmartFolderKeepBothTest, LibrariesWithoutKeepingBothWorkAsBefore) {
    // The program is copied into a folder beside the older builds of the libraries and run from
    // there.
    const fs::path legacy = work / "legacy";
    fs::create_directories(legacy);
    fs::copy_file(BinDir() / "tamblewick", legacy / "tamblewick");
    for (const char* library : {"libunzip32.so", "libunrar.so", "libunacev2.so", "libun7z.so"})
        fs::copy_file(fs::path(TW_LEGACY_LIBRARIES) / library, legacy / library);
    // tar.gz has no older library, so it is left out here.
    for (const Format format : kFormatsWithLegacyLibraries) {
        const std::string out = std::string("old") + ExtensionOf(format);
        SCOPED_TRACE(out);
        WriteFile(work / out / "a.txt", "old");
        // Without --overwrite, the taken a.txt must be refused and reported, while b.txt is still
        // extracted.
        const BatchRun run =
            Batch({Q(Archive(format, "legacy", {{"a.txt", "new"}, {"b.txt", "b"}})), "--keep-both",
                   "--dest", QString::fromStdString(out)},
                  {}, legacy / "tamblewick");
        IndexOf(run.rows, "Error: File already exists - a.txt");
        IndexOf(run.rows, "Processed b.txt");
        EXPECT_EQ(ReadFile(work / out / "a.txt"), "old");
        // No numbered copy may appear, since the older libraries know nothing of keeping both.
        EXPECT_FALSE(fs::exists(work / out / "a (2).txt"));
    }
}

} // namespace
