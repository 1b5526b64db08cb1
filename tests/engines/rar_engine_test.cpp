/*
 * Runs the RAR engine's Probe, List, Test and Extract steps on archives made by MakeRar or
 * WriteRarVolumes in the work folder, then checks the destination's files and the recorder's rows.
 * Unlike the ACE fixture's Steps, this one passes the destination to List and Test as well as to
 * Extract. Several tests rely on engine state that lasts from one step to the next: the probe's
 * open handle serves List until the file is replaced, a password asked during List serves the
 * whole archive, and what Test decodes stays hidden in the destination unless Extract places it.
 */
#include "engine_fixture.h"
#include "engines/rar_engine.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::RarTestEntry;

namespace {

class RarEngineTest : public tw::test::EngineTest<RarEngine, TheRarEngine> {
protected:
    // Writes the bytes from MakeRar under the work folder and returns the archive's full path as
    // text.
    QString Rar(const std::string& name, const std::vector<RarTestEntry>& entries,
                const tw::test::RarTestOptions& options = {}) {
        const auto path = work / name;
        tw::test::WriteFile(path, tw::test::MakeRar(entries, options));
        return QString::fromStdString(path.string());
    }

    // The chain short-circuits, so any failed step skips every step after it.
    bool Steps(const QString& archive) {
        return engine.Probe(archive) && engine.List(archive, destination) &&
               engine.Test(archive, destination) && engine.Extract(archive, destination);
    }
};

TEST_F(RarEngineTest, ExtractsFilesWithMasksFoldersAndExistingTargets) {
    // Both header formats go through the same checks, and each pass starts from cleared rows and
    // an emptied destination.
    for (const auto format : {tw::test::RarFormat::Rar4, tw::test::RarFormat::Rar5}) {
        recorder.Clear();
        EmptyDestination();
        // EmptyDestination removed the old file, so each pass writes it again before extracting.
        tw::test::WriteFile(dest / "keep.txt", "old");
        const QString archive = Rar("a.rar",
                                    {{.name = "docs", .folder = true, .attributes = 0x10},
                                     {.name = "docs/a.txt", .data = "alpha"},
                                     {.name = "docs/skip.log", .data = "log"},
                                     {.name = "keep.txt", .data = "new"}},
                                    {.format = format});
        ExclusionMasks() = QStringList{"*.log"};
        ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
        EXPECT_EQ(tw::test::ReadFile(dest / "docs/a.txt"), "alpha");
        EXPECT_FALSE(fs::exists(dest / "docs/skip.log"));
        EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), "old");
        // Unlike the ACE engine, this engine words the exclusion row as "Matched mask"; an
        // existing target gets an error row and keeps its old contents.
        EXPECT_EQ(recorder.Rows(),
                  QStringList({"item|docs/a.txt", "error|docs/skip.log|Matched mask not to extract",
                               "error|keep.txt|File already exists"}));
        // The folder adds nothing to the total, yet the excluded file and the kept file both move
        // the position, so position and total both reach 3.
        EXPECT_EQ(recorder.High(), 3) << "the folder is not counted";
        EXPECT_EQ(recorder.Position(), 3) << "the excluded file still steps the bar";
    }
}

// The header holds at most 259 bytes of a name; the library, which has the whole name, decides.
TEST_F(RarEngineTest, AnExistingFileBehindANameTooLongForTheHeaderIsKept) {
    // The name is 150 + 1 + 200 + 4 = 355 bytes, well past the 259 the header holds, so only the
    // start and the end of the row are checked.
    const std::string longName = std::string(150, 'd') + "/" + std::string(200, 'f') + ".txt";
    tw::test::WriteFile(dest / longName, "old");
    const QString archive = Rar("long.rar", {{.name = longName, .data = "new"}});
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / longName), "old");
    ASSERT_EQ(recorder.Rows().size(), 1);
    EXPECT_TRUE(recorder.Rows()[0].startsWith("error|" + QString(150, 'd') + "/fff"));
    EXPECT_TRUE(recorder.Rows()[0].endsWith("|File already exists"))
        << recorder.Rows()[0].toStdString();
}

// "Overwrite" is read for each existing target, also one the header cannot name in full.
TEST_F(RarEngineTest, WithOverwriteOnExistingTargetsAreReplaced) {
    const std::string longName = std::string(150, 'd') + "/" + std::string(200, 'f') + ".txt";
    tw::test::WriteFile(dest / "keep.txt", "old");
    tw::test::WriteFile(dest / longName, "old");
    // Once Overwrite is set, the existing short name and the long name are both replaced and the
    // new file is written, with no error row at all.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 1);
    const QString archive = Rar("replace.rar", {{.name = "keep.txt", .data = "new"},
                                                {.name = "fresh.txt", .data = "fresh"},
                                                {.name = longName, .data = "new"}});
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), "new");
    EXPECT_EQ(tw::test::ReadFile(dest / "fresh.txt"), "fresh");
    EXPECT_EQ(tw::test::ReadFile(dest / longName), "new");
    EXPECT_EQ(recorder.Rows().filter("error|").size(), 0)
        << recorder.Rows().join("\n").toStdString();
}

TEST_F(RarEngineTest, APasswordAskedWhileListingServesTheWholeArchive) {
    // Also in a folder whose path does not fit the header's 260-byte field for the volume.
    const std::string deep = std::string(200, 'x') + "/" + std::string(200, 'y') + "/";
    fs::create_directories(work / deep);
    for (const std::string& folder : {std::string(), deep}) {
        const QString archive = Rar(folder + "e.rar",
                                    {{.name = "clear.txt", .data = "c"},
                                     {.name = "b.txt", .data = "b", .encrypted = true},
                                     {.name = "d.txt", .data = "d", .encrypted = true}},
                                    {.format = tw::test::RarFormat::Rar5, .password = "pw"});
        int asked = 0;
        SetPasswordPrompt([&](const QString& prompt) {
            ++asked;
            EXPECT_EQ(prompt, "Enter password for e.rar : ");
            return QString("pw");
        });
        ASSERT_TRUE(engine.List(archive, destination));
        // Only List asks; the prompt names the archive's file name and never its folder.
        EXPECT_EQ(asked, 1);
        engine.Test(archive, destination);
        engine.Extract(archive, destination);
        // The results of Test and Extract go unchecked; the single prompt and the two decrypted
        // files show that the password served both steps.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(tw::test::ReadFile(dest / "b.txt"), "b");
        EXPECT_EQ(tw::test::ReadFile(dest / "d.txt"), "d");
        // The destination is emptied so that the pass in the deep folder cannot be satisfied by
        // files the first pass left behind.
        EmptyDestination();
    }
}

// A wrong or refused password costs the encrypted entries only; the clear ones are extracted.
TEST_F(RarEngineTest, AWrongOrRefusedPasswordSkipsOnlyTheEncryptedEntries) {
    const QString archive = Rar("m.rar",
                                {{.name = "a.txt", .data = "a"},
                                 {.name = "b.txt", .data = "b", .encrypted = true},
                                 {.name = "c.txt", .data = "c"}},
                                {.format = tw::test::RarFormat::Rar5, .password = "pw"});
    const struct {
        QString answer;
        QString row;
    } cases[] = {{"nope", "error|b.txt|Invalid password"},
                 {"CANCELED", "error||Password required"}};
    for (const auto& c : cases) {
        recorder.Clear();
        EmptyDestination();
        SetPasswordPrompt([&](const QString&) { return c.answer; });
        // Steps still succeeds, because losing the encrypted entry does not fail the archive as a
        // whole.
        ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
        EXPECT_EQ(tw::test::ReadFile(dest / "a.txt"), "a");
        EXPECT_EQ(tw::test::ReadFile(dest / "c.txt"), "c");
        EXPECT_FALSE(fs::exists(dest / "b.txt"));
        // A wrong password gives a row that names the entry, while a refusal gives the general row
        // with an empty name field.
        EXPECT_TRUE(recorder.Rows().contains(c.row)) << recorder.Rows().join("\n").toStdString();
        EXPECT_FALSE(recorder.Rows().contains("item|b.txt"));
    }
}

// Encrypted headers: the archive is recognised, its password asked once before anything is
// read, a wrong one named as such rather than as a damaged archive, and a refused one costs
// the archive with the one row a refused password gives.
TEST_F(RarEngineTest, EncryptedHeadersAskForThePasswordFirst) {
    const QString archive =
        Rar("h.rar", {{.name = "secret.txt", .data = "s", .encrypted = true}},
            {.format = tw::test::RarFormat::Rar5, .password = "pw", .encryptHeaders = true});
    const struct {
        QString answer;
        QStringList errors;
    } cases[] = {{"pw", {}},
                 {"nope", {"error|h.rar|Invalid password"}},
                 {"CANCELED", {"error||Password required"}}};
    for (const auto& c : cases) {
        recorder.Clear();
        int asked = 0;
        SetPasswordPrompt([&](const QString& prompt) {
            ++asked;
            EXPECT_EQ(prompt, "Enter password for h.rar : ");
            return c.answer;
        });
        // Probe succeeds whatever the answer, since the archive is recognised before any password
        // is needed.
        ASSERT_TRUE(engine.Probe(archive));
        const bool extracted = engine.List(archive, destination) &&
                               engine.Test(archive, destination) &&
                               engine.Extract(archive, destination);
        // Each case asks exactly once, so an answer from an earlier case is never reused for this
        // one.
        EXPECT_EQ(asked, 1) << c.answer.toStdString();
        EXPECT_EQ(extracted, c.errors.isEmpty()) << c.answer.toStdString();
        // Only rows that start with "error|" are compared, so any archive or item rows are ignored
        // here.
        EXPECT_EQ(recorder.Rows().filter(QRegularExpression("^error\\|")).join("\n").toStdString(),
                  c.errors.join("\n").toStdString())
            << c.answer.toStdString();
        if (c.errors.isEmpty())
            EXPECT_EQ(tw::test::ReadFile(dest / "secret.txt"), "s");
    }
}

TEST_F(RarEngineTest, VolumeSetsReportEachVolumeAndAMissingOne) {
    const auto volumes = tw::test::WriteRarVolumes(
        work, "set", {{.name = "big.bin", .data = std::string(3000, 'v')}}, 1000);
    // 3000 bytes of data with volumes of 1000 bytes gives at least three volumes.
    ASSERT_GE(volumes.size(), 3u);
    const QString first = QString::fromStdString(volumes.front().string());
    ASSERT_TRUE(Steps(first));
    EXPECT_EQ(tw::test::ReadFile(dest / "big.bin"), std::string(3000, 'v'));
    const QString second = "archive|" + QString::fromStdString(volumes[1].string()) + "|";
    // Probe gives no archive row for the second volume; List, Test and Extract each give one.
    EXPECT_EQ(recorder.Rows().count(second), 3) << "once in each of the three steps";

    recorder.Clear();
    fs::remove(volumes[1]);
    EmptyDestination();
    // Extract runs here without any List before it; the missing volume is reported exactly once
    // and by its file name alone.
    EXPECT_FALSE(engine.Extract(first, destination));
    EXPECT_EQ(recorder.Rows().count("error|" +
                                    QString::fromStdString(volumes[1].filename().string()) +
                                    "|Cannot find archive"),
              1);
}

TEST_F(RarEngineTest, OpenFailuresAndBrokenHeaders) {
    tw::test::WriteFile(work / "notes.rar", "plain text, not an archive");
    const QString text = QString::fromStdString((work / "notes.rar").string());
    EXPECT_FALSE(engine.Probe(text));
    EXPECT_FALSE(engine.List(text, destination));
    const QString future =
        Rar("f.rar", {{.name = "a", .data = "a"}}, {.damage = tw::test::RarDamage::FutureVersion});
    EXPECT_FALSE(engine.List(future, destination));
    // The four failing calls give only two rows in all, and the second has both its name and its
    // message empty.
    EXPECT_EQ(recorder.Rows(), QStringList({"error||File is not a valid archive", "error||"}));
}

TEST_F(RarEngineTest, UnsafeNamesAreNeverHandedOverForExtraction) {
    const QString archive =
        Rar("u.rar", {{.name = "../escape.txt", .data = "x"}, {.name = "fine.txt", .data = "ok"}});
    engine.List(archive, destination);
    engine.Extract(archive, destination);
    EXPECT_FALSE(fs::exists(work / "escape.txt"));
    EXPECT_EQ(tw::test::ReadFile(dest / "fine.txt"), "ok");
    // RAR names already use forward slashes, and the row shows the refused name unchanged, with an
    // empty name field.
    EXPECT_TRUE(recorder.Rows().contains("error||Unsafe path not extracted: ../escape.txt"));
}

TEST_F(RarEngineTest, StopEndsTheStepBeforeTheNextEntry) {
    const QString archive = Rar("s.rar", {{.name = "a.txt", .data = "a"}});
    ASSERT_TRUE(engine.List(archive, destination));
    // The stop flag is set after List, so Extract ends before its only entry and writes nothing.
    StopRequested = true;
    EXPECT_FALSE(engine.Extract(archive, destination));
    EXPECT_FALSE(fs::exists(dest / "a.txt"));
}

// The test keeps what it decoded out of sight for the extraction; a test that fails and a Stop
// between the two leave nothing, kept or written.
TEST_F(RarEngineTest, WhatTheTestKeepsGoesUnlessTheExtractionPlacesIt) {
    std::vector<RarTestEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(
            {.name = "f" + std::to_string(i) + ".bin", .data = std::string(100000, char('a' + i))});
    const QString good = Rar("good.rar", entries);
    // Only the last entry's CRC is wrong, so Test on bad.rar must drop the kept data of the
    // entries before it as well.
    entries.back().wrongCrc = true;
    const QString bad = Rar("bad.rar", entries);

    ASSERT_TRUE(engine.List(bad, destination));
    EXPECT_FALSE(engine.Test(bad, destination));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
    EXPECT_TRUE(fs::is_empty(dest));

    ASSERT_TRUE(engine.List(good, destination));
    ASSERT_TRUE(engine.Test(good, destination));
    // Each of the four entries is kept as one open file that does not show in the folder listing.
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 4);
    EXPECT_TRUE(fs::is_empty(dest));
    // A stop between Test and Extract releases all four kept files without writing any of them.
    StopRequested = true;
    EXPECT_FALSE(engine.Extract(good, destination));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
    EXPECT_TRUE(fs::is_empty(dest));

    // SetUp resets the stop flag only between tests, so this case clears it by hand.
    StopRequested = false;
    recorder.Clear();
    ASSERT_TRUE(Steps(good));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
    // Rows come in archive order, and with nothing kept left over, the full run places each file
    // once.
    EXPECT_EQ(recorder.Rows(),
              QStringList({"item|f0.bin", "item|f1.bin", "item|f2.bin", "item|f3.bin"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tw::test::ReadFile(dest / ("f" + std::to_string(i) + ".bin")),
                  std::string(100000, char('a' + i)));
}

// The list step walks the handle the probe opened, unless the file was replaced since.
TEST_F(RarEngineTest, TheListWalksWhatTheProbeOpenedWhileTheFileStaysTheSame) {
    const QString archive = Rar("p.rar", {{.name = "first.txt", .data = "1"}});
    ASSERT_TRUE(engine.Probe(archive));
    ASSERT_TRUE(engine.List(archive, destination));
    // The first Probe and List see the original archive, which has one top-level name.
    EXPECT_EQ(engine.ListedTopLevel().Count(), 1);

    ASSERT_TRUE(engine.Probe(archive));
    const QString other =
        Rar("q.rar", {{.name = "second.txt", .data = "2"}, {.name = "third.txt", .data = "3"}});
    // Renaming the two-entry archive over p.rar replaces the file, so List opens it again and
    // counts 2 instead of walking the handle the probe opened.
    fs::rename(other.toStdString(), archive.toStdString());
    ASSERT_TRUE(engine.List(archive, destination));
    EXPECT_EQ(engine.ListedTopLevel().Count(), 2);
}

TEST_F(RarEngineTest, RealArchivesFromTheOriginalArchiver) {
    TW_REQUIRE_SHARED_FIXTURES(rar, "rar");
    for (const char* name :
         {"testfile.rar3.rar", "testfile.rar5.solid.rar", "testfile.rar5.wincon.sfx.exe",
          "read_format_rar5_multiarchive.part01.rar"}) {
        // Only the destination is emptied for each archive, so the failure message prints every
        // row recorded so far.
        EmptyDestination();
        const QString archive = QString::fromStdString((rar / name).string());
        EXPECT_TRUE(Steps(archive)) << name << "\n" << recorder.Rows().join("\n").toStdString();
        EXPECT_FALSE(fs::is_empty(dest)) << name;
    }
}

} // namespace
