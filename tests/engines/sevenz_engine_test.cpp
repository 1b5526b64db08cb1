/*
 * Drives the 7z engine through its Probe, List, Test and Extract steps on archives built from a
 * small source tree with the 7z tool, and checks the rows, progress values and files each run
 * leaves. The fixture writes the tree for every test, Make packs it with chosen switches, and
 * Steps runs the four calls in the worker's order. Several tests change the Overwrite setting or
 * the archive file between Test and Extract, showing that Extract works from what Test kept but
 * reads Overwrite itself. EndArchive is called between cases that reuse the engine.
 */
#include "archives/naming.h"
#include "engine_fixture.h"
#include "engines/sevenz_engine.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/sevenzip_tool.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Fixture over the shared engine test base: src sits under the base's work folder and is packed
// into archives there, while extraction lands in dest.
class SevenZipEngineTest : public tw::test::EngineTest<SevenZipEngine, TheSevenZipEngine> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each entry has a role: a.txt and docs/b.txt extract normally, skip.log meets the *.log
        // mask, keep.txt collides with an older copy some tests put in dest, and empty is a folder
        // with no files.
        tw::test::WriteFile(src / "a.txt", "alpha");
        tw::test::WriteFile(src / "docs/b.txt", "beta");
        tw::test::WriteFile(src / "docs/skip.log", "log");
        tw::test::WriteFile(src / "keep.txt", "new");
        fs::create_directories(src / "empty");
    }

    // EXPECT rather than ASSERT, so a failed build is reported but the path is still returned and
    // the later steps fail on it.
    QString Make(const std::string& name, const std::string& switches) {
        const fs::path archive = work / name;
        EXPECT_TRUE(tw::test::Make7z(archive, src, switches));
        return QString::fromStdString(archive.string());
    }

    // The && chain short-circuits: List, Test and Extract each run only while every step before
    // them has returned true.
    bool Steps(const QString& archive) {
        return engine.Probe(archive) && engine.List(archive, destination) &&
               engine.Test(archive, destination) && engine.Extract(archive, destination);
    }

    fs::path src = work / "src";
};

TEST_F(SevenZipEngineTest, ExtractsFilesWithMasksFoldersAndExistingTargets) {
    tw::test::WriteFile(dest / "keep.txt", "old");
    // With *.log excluded, skip.log gets an error row instead of being written.
    ExclusionMasks() = QStringList{"*.log"};
    const QString archive = Make("a.7z", "-ms=on");
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "docs/b.txt"), "beta");
    EXPECT_TRUE(fs::is_directory(dest / "empty"));
    EXPECT_FALSE(fs::exists(dest / "docs/skip.log"));
    EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), "old");
    // In the archive's order, folders first, which get no rows.
    EXPECT_EQ(recorder.Rows(), QStringList({"item|a.txt", "item|docs/b.txt",
                                            "error|docs/skip.log|Matched mask not to extract",
                                            "error|keep.txt|File already exists"}));
    // The 4 counts a.txt, docs/b.txt, skip.log and keep.txt, so the two refused files count as
    // well.
    EXPECT_EQ(recorder.High(), 4) << "folders are not counted";
    EXPECT_EQ(recorder.Position(), 4);
}

// "Overwrite" as it stands when the extraction meets a taken name decides, not as it stood
// when the archive was tested: a file and a folder in the way of entries the test kept.
TEST_F(SevenZipEngineTest, TakenNamesFollowOverwriteAsReadAtTheExtraction) {
    // Built once and reused by both cases, so only dest, the recorder and the setting change
    // between them.
    const QString archive = Make("o.7z", "-ms=on");
    struct Case {
        int overwrite;
        QStringList rows;
        const char* keep;
    };
    // With 0 both taken names are refused as existing; with 1 keep.txt is replaced, but the folder
    // in the way of docs/b.txt still cannot become a file, giving a row with no item name.
    const Case cases[] = {
        {0,
         {"item|a.txt", "error|docs/b.txt|File already exists", "item|docs/skip.log",
          "error|keep.txt|File already exists"},
         "old"},
        {1,
         {"item|a.txt", "error||Cannot create file: docs/b.txt", "item|docs/skip.log",
          "item|keep.txt"},
         "new"},
    };
    for (const Case& c : cases) {
        EmptyDestination();
        recorder.Clear();
        tw::test::WriteFile(dest / "keep.txt", "old");
        // A folder takes the name of docs/b.txt, so no Overwrite value lets the extraction write
        // that file.
        fs::create_directories(dest / "docs/b.txt");
        // The opposite value is in place during Test: in the case with 0, Test runs under 1 and
        // Extract under 0, so the rows match only if Extract reads the setting itself.
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 1 - c.overwrite);
        ASSERT_TRUE(engine.Probe(archive) && engine.List(archive, destination) &&
                    engine.Test(archive, destination));
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", c.overwrite);
        engine.Extract(archive, destination);
        // Called after each Extract, before the next case's Probe.
        engine.EndArchive();
        EXPECT_EQ(recorder.Rows(), c.rows) << c.overwrite;
        EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), c.keep) << c.overwrite;
        EXPECT_TRUE(fs::is_directory(dest / "docs/b.txt"));
    }
}

// The test keeps what the password opened, the large file in a nameless file.
TEST_F(SevenZipEngineTest, APasswordAskedWhileListingServesTheWholeArchive) {
    const std::string large(200000, 'z');
    tw::test::WriteFile(src / "large.bin", large);
    // Once with only the contents encrypted, once with -mhe=on encrypting the headers too, so the
    // password is needed already while listing.
    for (const char* switches : {"-pSecret", "-pSecret -mhe=on"}) {
        EmptyDestination();
        recorder.Clear();
        const bool headers = std::string(switches).find("mhe") != std::string::npos;
        const QString archive = Make(headers ? "eh.7z" : "e.7z", switches);
        int asked = 0;
        // The prompt counts its calls; asked must stay at 1 over all four steps, so the password
        // given once serves List, Test and Extract.
        SetPasswordPrompt([&](const QString& prompt) {
            ++asked;
            EXPECT_EQ(prompt, "Enter password for " + FileNameOf(archive) + " : ");
            return QString("Secret");
        });
        ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
        EXPECT_EQ(asked, 1) << switches;
        EXPECT_EQ(tw::test::ReadFile(dest / "a.txt"), "alpha");
        EXPECT_EQ(tw::test::ReadFile(dest / "large.bin"), large);
        // No error rows at all, since dest is emptied each round and nothing in it is taken.
        EXPECT_EQ(recorder.Rows().filter("error|").size(), 0)
            << recorder.Rows().join("\n").toStdString();
    }
}

TEST_F(SevenZipEngineTest, AWrongOrRefusedPasswordIsReportedAndWritesNothing) {
    struct Case {
        const char* switches;
        QString answer;
        QStringList rows;
    };
    // With only contents encrypted each file fails on its own row; with encrypted headers the
    // archive cannot be listed and the row names the archive; a canceled prompt gives a row with
    // no name.
    const Case cases[] = {
        {"-pSecret -ms=off",
         "wrong",
         {"error|a.txt|Invalid password", "error|docs/b.txt|Invalid password"}},
        {"-pSecret -mhe=on", "wrong", {"error|h.7z|Invalid password"}},
        {"-pSecret -mhe=on", kCanceled, {"error||Password required"}},
    };
    for (const auto& c : cases) {
        EmptyDestination();
        recorder.Clear();
        const QString archive = Make(
            std::string(c.switches).find("mhe") != std::string::npos ? "h.7z" : "d.7z", c.switches);
        SetPasswordPrompt([&](const QString&) { return c.answer; });
        ExclusionMasks() = QStringList{"log", "keep"};
        const bool listed = engine.List(archive, destination);
        // Test and Extract run only when List succeeded; when the header cannot be read, List's
        // row is the only one.
        if (listed) {
            engine.Test(archive, destination);
            engine.Extract(archive, destination);
        }
        // Only the leading error rows are compared, as many as the case lists; rows after them are
        // not checked.
        EXPECT_EQ(recorder.Rows().filter("error|").mid(0, c.rows.size()), c.rows)
            << recorder.Rows().join("\n").toStdString();
        // In every case no file is reported extracted and a.txt is absent.
        EXPECT_EQ(recorder.Rows().filter("item|").size(), 0);
        EXPECT_FALSE(fs::exists(dest / "a.txt"));
    }
}

TEST_F(SevenZipEngineTest, VolumesAreAnnouncedAndAMissingOneIsNamed) {
    std::string noise(200000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 2654435761u >> 13);
    tw::test::WriteFile(src / "noise.bin", noise);
    // The -v64k switch splits the archive into v.7z.001, .002 and so on, and the engine is given
    // the first volume; 200000 stored bytes exceed three 64 KiB volumes (196608 bytes), so a .003
    // exists.
    const QString first = Make("v.7z", "-v64k -mx=0") + ".001";
    ASSERT_TRUE(Steps(first)) << recorder.Messages().join("\n").toStdString();
    // Each step names them, though the archive's header is read once.
    EXPECT_EQ(recorder.Rows().count("archive|" + first.chopped(4) + ".002|"), 3);
    EXPECT_EQ(tw::test::ReadFile(dest / "noise.bin"), noise);

    recorder.Clear();
    // Without the third volume List fails, and its row names the missing volume by file name
    // alone.
    fs::remove(work / "v.7z.003");
    EXPECT_FALSE(engine.List(first, destination));
    EXPECT_EQ(recorder.Rows().filter("error|"), QStringList{"error|v.7z.003|Cannot find archive"});
}

// Files the test kept before it met the damage go with the failed test.
TEST_F(SevenZipEngineTest, DamagedDataFailsTheTestWithARowAndKeepsNothing) {
    for (const char* name : {"large1.bin", "large2.bin", "large3.bin"})
        tw::test::WriteFile(src / name, std::string(100000, name[5]));
    // -m0=copy stores the data unpacked and -mhc=off leaves the header uncompressed, so the bytes
    // before the header are the files' raw data.
    const QString archive = Make("bad.7z", "-m0=copy -mhc=off");
    std::string bytes = tw::test::ReadFile(archive.toStdString());
    std::uint64_t headerAt = 0;
    // The 7z signature header holds the next header's offset as a 64-bit value at byte 12, counted
    // from the end of the 32-byte signature header.
    std::memcpy(&headerAt, bytes.data() + 12, sizeof headerAt);
    // 32 + headerAt is where the header starts, so the byte just before it is the last byte of
    // packed data.
    bytes[32 + headerAt - 1] ^= 0x01; // the last file's data
    tw::test::WriteFile(archive.toStdString(), bytes);
    ASSERT_TRUE(engine.List(archive, destination));
    EXPECT_FALSE(engine.Test(archive, destination));
    // Exactly one row: the damage is reported once, as a CRC failure with no item name.
    ASSERT_EQ(recorder.Rows().size(), 1);
    EXPECT_TRUE(recorder.Rows()[0].startsWith("error||CRC failed, data damaged: "))
        << recorder.Rows()[0].toStdString();
    // The files Test had kept for the earlier entries are removed, and no handle in dest stays
    // open.
    EXPECT_TRUE(fs::is_empty(dest));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
}

// The archive is overwritten after its test: an extraction that read its header or decoded its
// data again would fail.
TEST_F(SevenZipEngineTest, TheExtractionReadsNothingOfTheArchiveAgain) {
    tw::test::WriteFile(src / "large.bin", std::string(1 << 20, 'x'));
    const QString archive = Make("once.7z", "-ms=on");
    ASSERT_TRUE(engine.Probe(archive) && engine.List(archive, destination) &&
                engine.Test(archive, destination));
    {
        // Opened for reading and writing so the write replaces bytes in place without truncating;
        // writing as many zeros as the file has bytes keeps its size.
        std::fstream file(archive.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(fs::file_size(archive.toStdString()), '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // Extract must succeed from what Test kept, since every byte of the archive is now zero.
    ASSERT_TRUE(engine.Extract(archive, destination))
        << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ExtractedTree(dest), tw::test::ExtractedTree(src));
}

TEST_F(SevenZipEngineTest, AStopBetweenTestAndExtractionLeavesNothing) {
    tw::test::WriteFile(src / "large.bin", std::string(1 << 20, 'x'));
    const QString archive = Make("s.7z", "-ms=on");
    ASSERT_TRUE(engine.Probe(archive) && engine.List(archive, destination) &&
                engine.Test(archive, destination));
    // After Test, dest holds at least one open file, which the stop must remove.
    EXPECT_GT(tw::test::OpenFilesIn(dest), 0) << "the large file is kept";
    // The stop is requested only after Test has kept its files.
    StopRequested = true;
    EXPECT_FALSE(engine.Extract(archive, destination));
    engine.EndArchive();
    EXPECT_TRUE(fs::is_empty(dest));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
}

// Many small files and a large one in one solid block, whatever the budgets keep of them: the
// same rows and files as when the extraction decodes everything again.
TEST_F(SevenZipEngineTest, SpentBudgetsGiveTheSameRowsAndFiles) {
    // 200 files of 300 bytes, their letters cycling a to z, plus a 1 MiB file, all packed into one
    // solid block by -ms=on.
    for (int i = 0; i < 200; ++i)
        tw::test::WriteFile(src / ("many/" + std::to_string(i) + ".txt"),
                            std::string(300, static_cast<char>('a' + i % 26)));
    tw::test::WriteFile(src / "large.bin", std::string(1 << 20, 'x'));
    const QString archive = Make("m.7z", "-ms=on");
    ExclusionMasks() = QStringList{"*.log"};
    struct Budget {
        const char* memory;
        const char* files;
    };
    QStringList firstRows;
    std::map<std::string, std::string> firstTree;
    // The first budget, memory 0 and files 0, sets the reference rows and tree; each later budget,
    // where nullptr leaves a variable unset, must match it.
    for (const Budget budget : {Budget{"0", "0"}, Budget{nullptr, nullptr}, Budget{"0", nullptr},
                                Budget{"20000", "0"}, Budget{nullptr, "0"}}) {
        const auto set = [](const char* name, const char* value) {
            // setenv with 1 replaces an earlier value; a null value removes the variable instead.
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("UN7Z_STAGING_MEMORY", budget.memory);
        set("UN7Z_STAGING_FILES", budget.files);
        EmptyDestination();
        recorder.Clear();
        // keep.txt is taken again in each round, so each round has the same error row for it.
        tw::test::WriteFile(dest / "keep.txt", "old");
        ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
        engine.EndArchive();
        if (firstRows.isEmpty()) {
            firstRows = recorder.Rows();
            firstTree = tw::test::ExtractedTree(dest);
            continue;
        }
        const std::string what = std::string("memory ") + (budget.memory ? budget.memory : "-") +
                                 ", files " + (budget.files ? budget.files : "-");
        EXPECT_EQ(recorder.Rows(), firstRows) << what;
        EXPECT_EQ(tw::test::ExtractedTree(dest), firstTree) << what;
    }
    EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), "old");
    // 203 = the 200 files under many, a.txt, docs/b.txt and large.bin; skip.log is masked out and
    // keep.txt is taken.
    EXPECT_EQ(firstRows.filter("item|").size(), 203);
    // Cleared at the end so later tests in the process do not run under these budgets.
    unsetenv("UN7Z_STAGING_MEMORY");
    unsetenv("UN7Z_STAGING_FILES");
}

TEST_F(SevenZipEngineTest, OnlyA7zArchiveIsRecognised) {
    // Starts with the ZIP local header signature but holds nothing else of an archive.
    tw::test::WriteFile(work / "a.zip", "PK\x03\x04 not much of a zip");
    EXPECT_FALSE(engine.Probe(QString::fromStdString((work / "a.zip").string())));
    // Named .zip but made with -t7z: the probe goes by content, not by extension.
    EXPECT_TRUE(engine.Probe(Make("named.zip", "-t7z")));
    EXPECT_EQ(recorder.Rows().size(), 0) << "probing reports nothing";
}

} // namespace
