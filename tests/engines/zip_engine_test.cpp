/*
 * Runs the ZIP engine through Probe, List, Test and Extract on archives written by the WriteZip
 * and RawStoredZip helpers, and checks the rows, progress messages and files left in dest. Unlike
 * the 7z engine, excluded entries are reported before the items, and folder entries get item rows
 * of their own. The tests cover masks, the Overwrite setting, a password asked once per archive, a
 * stop between Test and Extract, damaged data and entries of an unknown method.
 */
#include "engine_fixture.h"
#include "engines/zip_engine.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::ZipEntry;

namespace {

// Zip writes the entries under work and returns the path as a QString.
class ZipEngineTest : public tw::test::EngineTest<ZipEngine, TheZipEngine> {
protected:
    QString Zip(const std::string& name, const std::vector<ZipEntry>& entries,
                const tw::test::ZipWriteOptions& options = {}) {
        const auto path = work / name;
        tw::test::WriteZip(path, entries, options);
        return QString::fromStdString(path.string());
    }

    // The worker's order for one archive.
    bool RunAll(const QString& archive) {
        // The comma operator discards Extract's result, so RunAll is true whenever Probe, List and
        // Test all pass, even if the extraction reports errors.
        return engine.Probe(archive) && engine.List(archive, destination) &&
               engine.Test(archive, destination) && (engine.Extract(archive, destination), true);
    }
};

TEST_F(ZipEngineTest, ExtractsWithRowsMasksAndProgress) {
    const QString archive = Zip("a.zip", {{"docs/", "", ZipEntry::Kind::Folder},
                                          {"docs/a.txt", "alpha"},
                                          {"docs/skip.log", "log"},
                                          {"b.bin", std::string(5000, 'b')}});
    ExclusionMasks() = QStringList{"*.log"};
    ASSERT_TRUE(RunAll(archive));
    EXPECT_EQ(tw::test::ReadFile(dest / "docs/a.txt"), "alpha");
    EXPECT_EQ(tw::test::ReadFile(dest / "b.bin"), std::string(5000, 'b'));
    EXPECT_FALSE(fs::exists(dest / "docs/skip.log"));
    // The masked entry's row comes first, ahead of the items in archive order, and the folder
    // docs/ has an item row of its own.
    EXPECT_EQ(recorder.Rows(), QStringList({"error|docs/skip.log|Matched masks not to extract",
                                            "item|docs/", "item|docs/a.txt", "item|b.bin"}));
    // The 4 counts every entry, the folder and the masked file included.
    EXPECT_EQ(recorder.High(), 4);
    EXPECT_EQ(recorder.Position(), 4) << "excluded entries start the bar, extracted ones step it";
}

TEST_F(ZipEngineTest, AnArchiveOfOnlyExcludedFilesIsNotExtracted) {
    const QString archive = Zip("f.zip", {{"x.tmp", "t"}, {"y.tmp", "t"}});
    // A mask with no wildcard still excludes both .tmp files.
    ExclusionMasks() = QStringList{"tmp"};
    ASSERT_TRUE(RunAll(archive));
    EXPECT_TRUE(fs::is_empty(dest));
    // Only the last three progress messages are checked: the bar starts at 0, gets a range of 0 to
    // 1 and ends at 1, though nothing was extracted.
    EXPECT_EQ(recorder.Messages().mid(recorder.Messages().size() - 3),
              QStringList({"pos|0", "range|0|1", "pos|1"}));
}

// An empty folder is part of what the archive holds, as in a JAR's "somedir/".
TEST_F(ZipEngineTest, FoldersBesideExcludedFilesAreCreatedWithTheirRows) {
    const QString archive =
        Zip("f.jar", {{"somedir/", "", ZipEntry::Kind::Folder}, {"somedir/x.tmp", "t"}});
    ExclusionMasks() = QStringList{"tmp"};
    ASSERT_TRUE(RunAll(archive));
    EXPECT_TRUE(fs::is_directory(dest / "somedir"));
    EXPECT_FALSE(fs::exists(dest / "somedir/x.tmp"));
    // The folder entry gets an item row and is created even though its only file is masked.
    EXPECT_EQ(recorder.Rows(),
              QStringList({"error|somedir/x.tmp|Matched masks not to extract", "item|somedir/"}));
}

TEST_F(ZipEngineTest, ExistingTargetsFollowTheOverwriteValue) {
    const QString archive = Zip("o.zip", {{"f.txt", "new"}});
    tw::test::WriteFile(dest / "f.txt", "old");
    ASSERT_TRUE(RunAll(archive));
    EXPECT_EQ(tw::test::ReadFile(dest / "f.txt"), "old");
    EXPECT_TRUE(recorder.Rows().contains("error|f.txt|File already exists"));

    recorder.Clear();
    // With Overwrite at 1 the same archive replaces the old file and reports only the item.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 1);
    ASSERT_TRUE(RunAll(archive));
    EXPECT_EQ(tw::test::ReadFile(dest / "f.txt"), "new");
    EXPECT_EQ(recorder.Rows(), QStringList({"item|f.txt"}));
}

TEST_F(ZipEngineTest, ProbesAreSilentAndRefuseWhatIsNoZip) {
    // An archive with no entries still probes as ZIP.
    const QString empty = Zip("empty.zip", {});
    // notes.zip is written beside dest, not in it, and only its name says ZIP.
    tw::test::WriteFile(dest / "../notes.zip", "just some text, no archive at all");
    EXPECT_TRUE(engine.Probe(empty));
    EXPECT_FALSE(engine.Probe(QString::fromStdString((dest / "../notes.zip").string())));
    EXPECT_TRUE(recorder.Rows().isEmpty());
    EXPECT_EQ(recorder.Messages().first(), "recording|0");
    EXPECT_EQ(recorder.Messages().last(), "recording|1");
}

TEST_F(ZipEngineTest, OnePasswordServesTheArchiveAndEachArchiveAsksAgain) {
    tw::test::ZipWriteOptions aes;
    aes.encryption = "aes256";
    aes.password = "secret";
    const QString first = Zip("p1.zip", {{"a.txt", "one"}, {"b.txt", "two"}}, aes);
    const QString second = Zip("p2.zip", {{"c.txt", "three"}}, aes);
    // One answer per prompt, taken in order: the first archive is refused with CANCELED, the
    // second gets the right password.
    QStringList answers = {"CANCELED", "secret"};
    QStringList prompts;
    SetPasswordPrompt([&](const QString& prompt) {
        prompts << prompt;
        return answers.takeFirst();
    });

    // RunAll's result is not checked; only the absent file, the row and the prompts matter here.
    RunAll(first);
    EXPECT_FALSE(fs::exists(dest / "a.txt"));
    EXPECT_TRUE(recorder.Rows().contains("error||Password required"));
    // Exactly one prompt for p1.zip: the cancel is not followed by a second ask.
    EXPECT_EQ(prompts, QStringList({"Enter password for p1.zip : "}));

    recorder.Clear();
    ASSERT_TRUE(RunAll(second));
    EXPECT_EQ(tw::test::ReadFile(dest / "c.txt"), "three");
    EXPECT_EQ(prompts.size(), 2) << "List empties the cache, so the second archive asks again";
    EXPECT_FALSE(recorder.Rows().contains("error||Password required"));
}

TEST_F(ZipEngineTest, AWrongPasswordIsReportedPerEntry) {
    tw::test::ZipWriteOptions crypto;
    crypto.encryption = "zipcrypt";
    crypto.password = "right";
    // Encrypted with zipcrypt under a password the prompt never returns.
    const QString archive = Zip("w.zip", {{"docs/a.txt", "secret data"}}, crypto);
    SetPasswordPrompt([](const QString&) { return QString("wrong"); });
    EXPECT_FALSE(RunAll(archive)) << "the test step fails";
    EXPECT_TRUE(recorder.Rows().contains("error|docs/a.txt|Invalid password"));
    EXPECT_FALSE(fs::exists(dest / "docs/a.txt"));
}

TEST_F(ZipEngineTest, StopEndsTheExtractionAtTheNextEntry) {
    const QString archive = Zip("s.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    ASSERT_TRUE(engine.Probe(archive) && engine.List(archive, destination) &&
                engine.Test(archive, destination));
    // Set only after Test, so Extract is the first step to meet the stop.
    StopRequested = true;
    EXPECT_FALSE(engine.Extract(archive, destination));
    EXPECT_FALSE(fs::exists(dest / "a.txt"));
    EXPECT_FALSE(fs::exists(dest / "b.txt"));
}

TEST_F(ZipEngineTest, ADamagedArchiveFailsItsTest) {
    const QString archive = Zip("d.zip", {{"a.txt", std::string(20000, 'x')}});
    std::string bytes = tw::test::ReadFile(archive.toStdString());
    // Two bytes flipped at offset 60, which Probe and List still accept while Test fails.
    bytes[60] = static_cast<char>(bytes[60] ^ 0xFF);
    bytes[61] = static_cast<char>(bytes[61] ^ 0xFF);
    tw::test::WriteFile(archive.toStdString(), bytes);
    EXPECT_TRUE(engine.Probe(archive));
    EXPECT_TRUE(engine.List(archive, destination));
    EXPECT_FALSE(engine.Test(archive, destination));
}

// An entry whose method no decoder knows (an unknown id, or 99 without its AES record) costs
// that entry alone, named once with the reason, and the extraction does not pass for a whole one.
TEST_F(ZipEngineTest, AnEntryOfAnUnknownMethodIsNamedAndFailsTheExtraction) {
    for (const std::uint16_t method : {77, 99}) {
        recorder.Clear();
        EmptyDestination();
        const auto path = work / ("m" + std::to_string(method) + ".zip");
        // good.txt is stored plainly; odd.txt carries the method under test and three bytes of
        // compressed data.
        tw::test::WriteFile(path, tw::test::RawStoredZip({{.name = "good.txt", .data = "hello"},
                                                          {.name = "odd.txt",
                                                           .data = "secret",
                                                           .method = method,
                                                           .compressed = "\x01\x02\x03"}}));
        const QString archive = QString::fromStdString(path.string());
        ASSERT_TRUE(engine.Probe(archive) && engine.List(archive, destination) &&
                    engine.Test(archive, destination))
            << method;
        // Extract returns false for the bad entry, yet good.txt is still written.
        EXPECT_FALSE(engine.Extract(archive, destination)) << method;
        EXPECT_EQ(tw::test::ReadFile(dest / "good.txt"), "hello");
        EXPECT_FALSE(fs::exists(dest / "odd.txt"));
        // Joined into one string so a mismatch prints every row: the bad entry is named once with
        // no item name, and a closing Skipped Files row follows.
        EXPECT_EQ(recorder.Rows().join("\n").toStdString(),
                  "item|good.txt\nerror||Unknown compression method: odd.txt\nerror||Skipped Files")
            << method;
    }
}

} // namespace
