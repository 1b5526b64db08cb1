/*
 * Runs the whole extraction worker through the WorkerTest fixture. Each test writes settings under
 * kProgramKey, queues archives on host, then calls Run. The host stub answers the folder browser,
 * records where it started, what was opened and the overall progress, and calls onArchive with
 * each archive's index. Tests use that callback to add archives or raise StopRequested midway.
 * Checks cover destination choice, own-name folders, folders that cannot be made, stop and cancel,
 * opening the folder, and moving archives to the trash.
 */
#include "engines/password_protocol.h"
#include "reporting/run_state.h"
#include "settings/settings_store.h"
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "worker_fixture.h"

#include <QDir>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using tw::test::WorkerTest;

namespace {

// Writes a DWORD setting; bool arguments arrive as 0 or 1.
void Set(const char* name, std::uint32_t value) {
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, name, value);
}

TEST_F(WorkerTest, DestinationsFollowTheSettings) {
    struct Case {
        const char* title;
        bool favorite, current, nameFolder;
        const char* favoriteFolder; // relative to the work folder
        const char* archive;        // relative to the work folder
        const char* expected;       // where inside.txt lands, relative to the work folder
    };
    // Two 120-byte components and "/f" make the favourite path under the work folder longer than
    // 259 bytes, the case named below.
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/f";
    const std::string deepInside = deep + "/inside.txt";
    // Current Directory alone puts files beside the archive. Name Folder adds a folder named after
    // the archive without its last extension, so "a.tar.zip" gives "a.tar". A favourite folder
    // works with or without a trailing separator. When both are on, the folder beside the archive
    // wins.
    const Case cases[] = {
        {"own folder", false, true, false, "", "dl/setup.zip", "dl/inside.txt"},
        {"own name folder", false, true, true, "", "dl/setup.zip", "dl/setup/inside.txt"},
        {"two extensions", false, true, true, "", "dl/a.tar.zip", "dl/a.tar/inside.txt"},
        {"favourite without separator", true, false, false, "fav", "dl/x.zip", "fav/inside.txt"},
        {"favourite with separator", true, false, true, "fav2/", "dl/y.zip", "fav2/y/inside.txt"},
        {"both set: beside the archive", true, true, false, "fav3", "dl/z.zip", "dl/inside.txt"},
        {"favourite deeper than 259 bytes", true, false, false, deep.c_str(), "dl/w.zip",
         deepInside.c_str()},
    };
    for (const auto& c : cases) {
        // dl is rebuilt and every setting is written again, because folders and settings persist
        // from one case to the next.
        fs::remove_all(work / "dl");
        fs::create_directories(work / "dl");
        QDir().mkpath(Path(work / "fav"));
        QDir().mkpath(Path(work / "fav2"));
        QDir().mkpath(Path(work / deep));
        Set("Favorite Activated", c.favorite);
        Set("Current Directory", c.current);
        Set("Name Folder", c.nameFolder);
        WriteString(HKEY_LOCAL_MACHINE, kProgramKey, "Favorite Folder",
                    Path(work / c.favoriteFolder));
        // Clears the queue so Run handles only this case's archive.
        host.archives.clear();
        fs::create_directories((work / c.archive).parent_path());
        tw::test::WriteZip(work / c.archive, {{"inside.txt", "x"}});
        host.Add(work / c.archive);
        Run();
        EXPECT_TRUE(fs::exists(work / c.expected)) << c.title << "\n"
                                                   << recorder.Rows().join("\n").toStdString();
    }
}

TEST_F(WorkerTest, TheOwnNameFolderIsOneComponentInsideTheDestination) {
    Set("Name Folder", 1);
    host.browserAnswer = Path(work / "out");
    // Each archive and the folder its entry must land in. After ".zip" is removed, "..zip" leaves
    // ".", ".zip" leaves nothing, and both become "_". "...zip" and ".. .zip" become "__".
    // "....zip" leaves "...", an ordinary name, which stays.
    const std::pair<const char*, const char*> cases[] = {
        {"...zip", "__"}, {"..zip", "_"}, {".zip", "_"}, {".. .zip", "__"}, {"....zip", "..."}};
    for (const auto& [archive, folder] : cases) {
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
        fs::create_directories(work / "in");
        tw::test::WriteZip(work / "in" / archive, {{"inside.txt", archive}});
        host.archives.clear();
        host.Add(work / "in" / archive);
        Run();
        EXPECT_EQ(tw::test::ReadFile(work / "out" / folder / "inside.txt"), archive);
        // The archive row names the source and the folder chosen for it, with a trailing slash.
        EXPECT_TRUE(recorder.Rows().contains("archive|" + Path(work / "in" / archive) + "|" +
                                             Path(work / "out" / folder) + "/"))
            << recorder.Rows().join("\n").toStdString();
        // The file must reach neither out nor its parent: the folder name never climbs out or
        // collapses.
        EXPECT_FALSE(fs::exists(work / "inside.txt")) << archive;
        EXPECT_FALSE(fs::exists(work / "out" / "inside.txt")) << archive;
    }
}

TEST_F(WorkerTest, ADestinationThatCannotBeMadeIsNamedAndNothingIsExtracted) {
    Set("Current Directory", 1);
    Set("Name Folder", 1);
    fs::create_directories(work / "dl");
    // A plain file takes the name the own-name folder of data.* needs, so creating that folder
    // fails with ENOTDIR.
    tw::test::WriteFile(work / "dl" / "data", "a file where the folder would go");
    tw::test::WriteZip(work / "dl" / "data.zip", {{"inside.txt", "zip"}});
    tw::test::WriteFile(work / "dl" / "data.rar",
                        tw::test::MakeRar({{.name = "inside.txt", .data = "rar"}}));
    tw::test::WriteFile(work / "dl" / "data.ace",
                        tw::test::ace::Write({{.name = "inside.txt", .data = "ace"}}));
    for (const char* archive : {"data.zip", "data.rar", "data.ace"})
        host.Add(work / "dl" / archive);
    Run();
    const QString error = "error||Cannot create folder " + Path(work / "dl" / "data") +
                          "/: " + std::strerror(ENOTDIR);
    // Each of the three formats reports the failure once, extracts nothing and still ends with
    // "Done".
    EXPECT_EQ(recorder.Rows().count(error), 3) << recorder.Rows().join("\n").toStdString();
    EXPECT_TRUE(recorder.Rows().filter("item|inside").isEmpty())
        << recorder.Rows().join("\n").toStdString();
    EXPECT_EQ(recorder.Rows().count("item|Done"), 3);
}

TEST_F(WorkerTest, ACancelledBrowserExtractsNothing) {
    // No browserAnswer is set, so the browser is cancelled; it starts at the archive's folder with
    // a trailing slash.
    host.Add(Zip("a.zip"));
    Run();
    EXPECT_EQ(host.browserStarts, QStringList({Path(work) + "/"}));
    EXPECT_EQ(recorder.Messages().filter("status|").last(), "status| Operation Canceled.");
    EXPECT_FALSE(fs::exists(work / "inside.txt"));
    EXPECT_TRUE(host.opened.isEmpty());
    EXPECT_TRUE(recorder.Rows().isEmpty());
}

TEST_F(WorkerTest, StopDuringTheSecondOfFiveFinishesItAndOpensNothing) {
    Set("Open Folder", 1);
    Set("Delete After Extraction", 1);
    for (int i = 1; i <= 5; ++i)
        host.Add(Zip("a" + std::to_string(i) + ".zip"));
    host.browserAnswer = Path(work / "out");
    // Index 1 is the second archive. It still runs to its "Done", the three after it never start,
    // and no folder is opened. With deletion on, only a1.zip leaves.
    host.onArchive = [](int index) {
        if (index == 1)
            StopRequested = true;
    };
    Run();
    EXPECT_EQ(host.overall, QStringList({"1/5", "2/5"}));
    EXPECT_EQ(recorder.Rows().count("item|Done"), 2);
    EXPECT_EQ(recorder.Messages().last(), "status| Operation Stopped.");
    EXPECT_TRUE(host.opened.isEmpty());
    // Stopped while it was being recognised: no verdict on the intact archive.
    EXPECT_EQ(recorder.Rows().filter("error|"), QStringList())
        << recorder.Rows().join("\n").toStdString();
    // The stopped archive ends with its "Done" but stays where it is, as do the ones after it.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(fs::exists(work / ("a" + std::to_string(i) + ".zip")), i > 1) << i;
}

TEST_F(WorkerTest, StopDuringTheLastArchiveStillOpensTheFolder) {
    Set("Open Folder", 1);
    host.Add(Zip("a.zip"));
    host.Add(Zip("b.zip"));
    host.browserAnswer = Path(work / "out");
    // Stopping during the last archive still opens the destination, unlike the stop on the second
    // of five.
    host.onArchive = [](int index) {
        if (index == 1)
            StopRequested = true;
    };
    Run();
    EXPECT_EQ(recorder.Messages().last(), "status| Operation Stopped.");
    EXPECT_EQ(host.opened, QStringList({Path(work / "out") + "/"}));
}

TEST_F(WorkerTest, OpenFolderWithOneAndWithSeveralArchives) {
    Set("Open Folder", 1);
    Set("Name Folder", 1);
    host.Add(Zip("one.zip"));
    host.browserAnswer = Path(work / "out");
    Run();
    // With a single archive and Name Folder on, the archive's own folder is opened.
    EXPECT_EQ(host.opened, QStringList({Path(work / "out/one") + "/"}));

    host.opened.clear();
    // one.zip stays queued, so this run has two archives and opens their common destination.
    host.Add(Zip("two.zip"));
    Run();
    EXPECT_EQ(host.opened, QStringList({Path(work / "out") + "/"}));
}

TEST_F(WorkerTest, AnEmptyListStillEndsDone) {
    Set("Open Folder", 1);
    host.browserAnswer = Path(work);
    Run();
    // With nothing queued, the browser starts from an empty path; the run still ends "Done." and
    // opens the chosen folder.
    EXPECT_EQ(host.browserStarts, QStringList({""}));
    EXPECT_EQ(recorder.Messages().last(), "status| Done.");
    EXPECT_EQ(host.opened, QStringList({Path(work) + "/"}));
}

TEST_F(WorkerTest, ArchivesAddedDuringTheRunAreProcessedInIt) {
    host.Add(Zip("first.zip"));
    const auto later = Zip("later.zip");
    host.browserAnswer = Path(work / "out");
    // The flag keeps later calls from adding the archive again; progress then counts it, "1/2" and
    // "2/2".
    host.onArchive = [&, added = false](int index) mutable {
        if (index == 0 && !added)
            host.Add(later);
        added = true;
    };
    Run();
    EXPECT_EQ(host.overall, QStringList({"1/2", "2/2"}));
}

TEST_F(WorkerTest, DeleteAfterExtractionMovesTheArchiveToTheTrash) {
    Set("Delete After Extraction", 1);
    host.Add(Zip("gone soon ü.zip"));
    host.browserAnswer = Path(work / "out");
    Run();
    EXPECT_FALSE(fs::exists(work / "gone soon ü.zip"));
    // The trash follows the freedesktop layout under the test home's data folder. The .trashinfo
    // stores the original path percent-encoded, so the space and ü show as %20 and %C3%BC.
    const auto trash = tw::test::CurrentHome().data / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "gone soon ü.zip"));
    const std::string info = tw::test::ReadFile(trash / "info" / "gone soon ü.zip.trashinfo");
    EXPECT_NE(info.find("gone%20soon%20%C3%BC.zip"), std::string::npos) << info;
    EXPECT_TRUE(recorder.Rows().contains("item|||Deleted to Recycling Bin"));
}

TEST_F(WorkerTest, DeleteAfterExtractionKeepsEveryArchiveThatDidNotComeThroughCleanly) {
    Set("Delete After Extraction", 1);
    host.browserAnswer = Path(work / "out");
    const auto in = work / "in";
    fs::create_directories(in);
    tw::test::WriteFile(in / "text.zip", "no archive at all");
    tw::test::WriteZip(in / "damaged.zip", {{"a.txt", std::string(20000, 'x')}});
    std::string bytes = tw::test::ReadFile(in / "damaged.zip");
    // Same damage as in the processing tests: the entry fails its test.
    bytes[60] = static_cast<char>(bytes[60] ^ 0xFF);
    tw::test::WriteFile(in / "damaged.zip", bytes);
    tw::test::WriteZip(in / "cancel.zip", {{"c.txt", "c"}},
                       tw::test::ZipWriteOptions::Encrypted("aes256", "pw"));
    tw::test::WriteZip(in / "wrong.zip", {{"w.txt", "w"}},
                       tw::test::ZipWriteOptions::Encrypted("aes256", "pw"));
    const auto broken = tw::test::WriteRarVolumes(
        in, "broken", {{.name = "b.bin", .data = std::string(300, 'b')}}, 100);
    ASSERT_GE(broken.size(), 3u);
    fs::remove(broken.back());
    const auto rar =
        tw::test::WriteRarVolumes(in, "set", {{.name = "r.bin", .data = std::string(300, 'r')}},
                                  100, {}, tw::test::RarVolumeNaming::OldStyle);
    const auto aceVolumes = tw::test::ace::WriteVolumes(
        {{.name = "e.bin", .data = std::string(300, 'e')}}, {.volumeData = 100});
    std::vector<fs::path> ace;
    for (std::size_t i = 0; i < aceVolumes.size(); ++i) {
        // The first ACE volume is set.ace, followed by set.c00, set.c01 and so on; only the first
        // is queued.
        ace.push_back(in / (i == 0 ? std::string("set.ace") : "set.c0" + std::to_string(i - 1)));
        tw::test::WriteFile(ace.back(), aceVolumes[i]);
    }
    ASSERT_GE(ace.size(), 3u);
    tw::test::WriteZip(in / "fine.zip", {{"fine.txt", "fine"}});
    for (const char* archive : {"text.zip", "damaged.zip", "cancel.zip", "wrong.zip"})
        host.Add(in / archive);
    host.Add(broken.front());
    host.Add(rar.front());
    host.Add(ace.front());
    host.Add(in / "fine.zip");
    // Cancels the prompt for cancel.zip and gives a wrong password for every other archive.
    SetPasswordPrompt([this](const QString& prompt) {
        return prompt.contains("cancel.zip") ? kCanceled : QString("not it");
    });
    Run();
    SetPasswordPrompt(nullptr);

    const QString rows = recorder.Rows().join("\n");
    for (const char* kept : {"text.zip", "damaged.zip", "cancel.zip", "wrong.zip"})
        EXPECT_TRUE(fs::exists(in / kept)) << kept << "\n" << rows.toStdString();
    // Every volume except the removed last one must stay.
    for (std::size_t i = 0; i + 1 < broken.size(); ++i)
        EXPECT_TRUE(fs::exists(broken[i])) << broken[i];
    // A set that came through goes whole.
    for (const auto& volume : rar)
        EXPECT_FALSE(fs::exists(volume)) << volume << "\n" << rows.toStdString();
    for (const auto& volume : ace)
        EXPECT_FALSE(fs::exists(volume)) << volume << "\n" << rows.toStdString();
    EXPECT_FALSE(fs::exists(in / "fine.zip"));
    const auto trash = tw::test::CurrentHome().data / "Trash" / "files";
    // Later volumes reach the trash too, not only the one that was queued.
    EXPECT_TRUE(fs::exists(trash / "set.r01"));
    EXPECT_TRUE(fs::exists(trash / "set.c01"));
    // Only the old-style RAR set, the ACE set and fine.zip are deleted, yet all eight archives end
    // with "Done".
    EXPECT_EQ(recorder.Rows().count("item|||Deleted to Recycling Bin"), 3) << rows.toStdString();
    EXPECT_EQ(recorder.Rows().count("item|Done"), 8);
}

} // namespace
