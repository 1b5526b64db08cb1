/*
 * Runs the ACE engine's Probe, List, Test and Extract steps on archives that the ace writer builds
 * in the fixture's work folder, then checks the files in the destination and the rows the recorder
 * captured. Every test starts from the EngineTest fixture, with a fresh destination, no masks, the
 * stop flag cleared and the run's passwords begun afresh. Several tests rely on state the engine
 * keeps between steps: the verdict and the decoded data from the probe's own test serve the later
 * steps until the archive file is replaced. A password answer given during the probe serves the
 * test only when the run's passwords are tried. The tests call List before Test or Extract.
 */
#include "engine_fixture.h"
#include "engines/ace_engine.h"
#include "settings/settings_store.h"
#include "support/ace_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace ace = tw::test::ace;

namespace {

class AceEngineTest : public tw::test::EngineTest<AceEngine, TheAceEngine> {
protected:
    // Writes the first volume under the given name, and each later volume under that name with a
    // .cNN extension; the archive's path is returned as text.
    QString Ace(const std::string& name, const std::vector<ace::Entry>& entries,
                const ace::Options& options = {}) {
        const auto volumes = ace::WriteVolumes(entries, options);
        const auto first = work / name;
        tw::test::WriteFile(first, volumes.at(0));
        for (std::size_t i = 1; i < volumes.size(); ++i) {
            auto later = first;
            // Volume index i is given the number i - 1 with two digits: index 1 becomes .c00,
            // index 10 becomes .c09, and index 11 becomes .c10.
            later.replace_extension(".c" + std::string(i - 1 < 10 ? "0" : "") +
                                    std::to_string(i - 1));
            tw::test::WriteFile(later, volumes[i]);
        }
        return QString::fromStdString(first.string());
    }

    // The && chain short-circuits, so Extract runs only after Probe, List and Test have all
    // succeeded; only Extract receives the destination here.
    bool Steps(const QString& archive) {
        return engine.Probe(archive) && engine.List(archive) && engine.Test(archive) &&
               engine.Extract(archive, destination);
    }
};

TEST_F(AceEngineTest, ExtractsWithMasksCountsAndProgress) {
    const QString archive = Ace("a.ace", {{.name = "docs", .directory = true},
                                          {.name = "docs\\a.txt", .data = "alpha"},
                                          {.name = "docs\\skip.log", .data = "log"},
                                          {.name = "b.txt", .data = "beta"}});
    // Only docs\skip.log matches "*.log"; the rows below show the archive's backslashes as forward
    // slashes.
    ExclusionMasks() = QStringList{"*.log"};
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "docs/a.txt"), "alpha");
    EXPECT_EQ(tw::test::ReadFile(dest / "b.txt"), "beta");
    EXPECT_FALSE(fs::exists(dest / "docs/skip.log"));
    // Rows follow the order of the archive; the folder entry has no row, and the excluded file has
    // an error row that carries its name.
    EXPECT_EQ(recorder.Rows(),
              QStringList({"item|docs/a.txt", "error|docs/skip.log|Matched masks not to extract",
                           "item|b.txt"}));
    EXPECT_EQ(recorder.High(), 3) << "files only";
    EXPECT_TRUE(recorder.Messages().contains("pos|1")) << "extraction starts at the excluded count";
}

TEST_F(AceEngineTest, AnExistingTargetIsKeptAndNamedRelativeToTheDestination) {
    const QString archive = Ace("o.ace", {{.name = "sub\\f.txt", .data = "new"}});
    tw::test::WriteFile(dest / "sub/f.txt", "old");
    // The result goes unchecked; only the kept file and the error row matter for this pass.
    Steps(archive);
    EXPECT_EQ(tw::test::ReadFile(dest / "sub/f.txt"), "old");
    EXPECT_TRUE(recorder.Rows().contains("error|sub/f.txt|File already exists"));

    // Clearing the recorder means the rows compared below come only from the pass that has
    // Overwrite set.
    recorder.Clear();
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 1);
    ASSERT_TRUE(Steps(archive));
    EXPECT_EQ(tw::test::ReadFile(dest / "sub/f.txt"), "new");
    EXPECT_EQ(recorder.Rows(), QStringList({"item|sub/f.txt"}));
}

// A file's row stands for a file in place: a damaged one gets its error and no row of success.
TEST_F(AceEngineTest, ADamagedFileGetsNoProcessedRow) {
    const QString archive =
        Ace("d.ace", {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo-data"}});
    // This depends on the writer storing entry data as plain bytes, so the text can be found and
    // its first byte changed, which spoils b.txt's CRC.
    std::string bytes = tw::test::ReadFile(archive.toStdString());
    bytes[bytes.find("bravo-data")] = 'B';
    tw::test::WriteFile(archive.toStdString(), bytes);
    ASSERT_TRUE(engine.List(archive));
    engine.Extract(archive, destination);
    EXPECT_FALSE(fs::exists(dest / "b.txt"));
    // The damaged entry gives two error rows after a.txt's success row: one that names the file
    // and one general row with an empty name field.
    EXPECT_EQ(recorder.Rows(),
              QStringList({"item|a.txt", "error||CRC mismatch or damaged data: b.txt",
                           "error||CRC Error"}));
}

// The probe tests every entry: the Test phase takes its verdict while the file stays as it was,
// and tests for itself once the file was replaced.
TEST_F(AceEngineTest, TheProbesTestServesTheTestPhaseUntilTheFileChanges) {
    const QString archive =
        Ace("t.ace", {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo-data"}});
    ASSERT_TRUE(engine.Probe(archive));
    ASSERT_TRUE(engine.List(archive));
    recorder.Clear();
    // Neither entry gets a row, yet the position reaches 2, because the probe's verdict counts
    // both entries without testing them again.
    ASSERT_TRUE(engine.Test(archive));
    EXPECT_TRUE(recorder.Rows().isEmpty());
    EXPECT_EQ(recorder.Position(), 2);

    ASSERT_TRUE(engine.Probe(archive));
    std::string bytes = tw::test::ReadFile(archive.toStdString());
    bytes[bytes.find("bravo-data")] = 'B';
    // Writing a sibling file and renaming it over the archive replaces the file, instead of
    // rewriting it in place, and that replacement makes Test check the entries itself.
    tw::test::WriteFile(archive.toStdString() + ".new", bytes);
    fs::rename(archive.toStdString() + ".new", archive.toStdString());
    recorder.Clear();
    EXPECT_FALSE(engine.Test(archive));
    EXPECT_EQ(recorder.Rows(),
              QStringList({"error||CRC mismatch or damaged data: b.txt", "error||CRC Error"}));
}

// Given the destination, the probe's test keeps what it decodes out of sight there for the
// extraction, which places it; a probe that fails keeps nothing.
TEST_F(AceEngineTest, TheProbeKeepsWhatItDecodesForTheExtraction) {
    const QString archive = Ace("k.ace", {{.name = "big.bin", .data = std::string(200000, 'k')},
                                          {.name = "small.txt", .data = "small contents"}});
    ASSERT_TRUE(engine.Probe(archive, destination));
    // One open file sits in the destination while nothing in it can be seen: the decoded data is
    // kept hidden there until Extract places it.
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 1);
    EXPECT_TRUE(fs::is_empty(dest));
    ASSERT_TRUE(engine.List(archive));
    ASSERT_TRUE(engine.Test(archive, destination));
    ASSERT_TRUE(engine.Extract(archive, destination));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
    EXPECT_EQ(recorder.Rows(), QStringList({"item|big.bin", "item|small.txt"}));
    EXPECT_EQ(tw::test::ReadFile(dest / "big.bin"), std::string(200000, 'k'));

    std::string bytes = tw::test::ReadFile(archive.toStdString());
    bytes[bytes.find("small contents")] = 'S';
    tw::test::WriteFile((work / "bad.ace").string(), bytes);
    // The first extraction filled the destination, so it is emptied before the failing probe; the
    // check that follows then concerns only what that probe might have kept.
    EmptyDestination();
    engine.Probe(QString::fromStdString((work / "bad.ace").string()), destination);
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);

    // Stopped after the probe: the listing ends, and what the probe kept goes with it.
    ASSERT_TRUE(engine.Probe(archive, destination));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 1);
    // Setting the stop flag between Probe and List makes List fail, and the kept data is released
    // together with its open file.
    StopRequested = true;
    EXPECT_FALSE(engine.List(archive));
    EXPECT_EQ(tw::test::OpenFilesIn(dest), 0);
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(AceEngineTest, TheTestAsksAgainAfterTheProbeUnlessTheRunsPasswordsAreTried) {
    const QString archive =
        Ace("p.ace", {{.name = "secret.txt", .data = "hidden", .password = "1234"}});
    // Trying the run's passwords first, the answer the probe got serves the test silently.
    for (const bool tryEarlier : {false, true}) {
        // The false pass asks in the probe and again in the test, so there are 2 prompts; the true
        // pass lets the probe's answer serve the test, so there is 1 prompt.
        BeginRunPasswords(tryEarlier);
        recorder.Clear();
        EmptyDestination();
        int prompts = 0;
        SetPasswordPrompt([&](const QString& prompt) {
            EXPECT_EQ(prompt, "Enter password for p.ace : ");
            ++prompts;
            return QString("1234");
        });
        ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
        EXPECT_EQ(tw::test::ReadFile(dest / "secret.txt"), "hidden");
        EXPECT_EQ(prompts, tryEarlier ? 1 : 2);
        // Neither way of working adds a row that names where a password came from.
        EXPECT_TRUE(recorder.Rows().filter("Password from").isEmpty()) << tryEarlier;
    }
}

TEST_F(AceEngineTest, APasswordThatFailsIsNamedAsSuchAndTheTestAsksAgain) {
    const QString archive = Ace("p.ace", {{.name = "a.txt", .data = "first", .password = "1234"},
                                          {.name = "b.txt", .data = "second", .password = "1234"}});
    struct Case {
        QStringList answers; // in the probe, then in the test
        QStringList errors;
    };
    const Case cases[] = {
        {{"wrong", "wrong"}, {"error|p.ace|Invalid password"}},
        {{"wrong", "1234"}, {}},
        // Each encrypted entry that finds the prompt refused says so, and nothing else.
        {{kCanceled, kCanceled}, {"error||Password required", "error||Password required"}},
    };
    for (const Case& c : cases) {
        EmptyDestination();
        recorder.Clear();
        QStringList answers = c.answers;
        // The answers are used up in order, first by the probe and then by the test, and each case
        // supplies exactly as many answers as it expects prompts.
        SetPasswordPrompt([&](const QString&) { return answers.takeFirst(); });
        EXPECT_TRUE(engine.Probe(archive)) << "an ACE archive whatever its password";
        ASSERT_TRUE(engine.List(archive));
        const bool tested = engine.Test(archive);
        // Only the wrong-then-wrong case and the canceled case make Test fail; a wrong answer in
        // the probe is fixed by the right one in the test.
        EXPECT_EQ(tested, c.errors.isEmpty());
        if (tested)
            engine.Extract(archive, destination);
        EXPECT_EQ(recorder.Rows().filter("error|"), c.errors) << c.answers.join(", ").toStdString();
        // b.txt exists exactly when Test passed and Extract then ran.
        EXPECT_EQ(fs::exists(dest / "b.txt"), tested);
    }
}

TEST_F(AceEngineTest, VolumeChangesOpenArchiveRowsAndAMissingVolumeIsNamed) {
    // With 1000 bytes of data per volume, the 3000-byte entry spills into set.c00 and possibly
    // further volumes.
    const QString first =
        Ace("set.ace", {{.name = "big.bin", .data = std::string(3000, 'v')}}, {.volumeData = 1000});
    ASSERT_TRUE(Steps(first)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "big.bin"), std::string(3000, 'v'));
    const QString c00 = QString::fromStdString((work / "set.c00").string());
    // Moving on to the next volume gives an archive row that carries that volume's full path and
    // an empty message.
    EXPECT_TRUE(recorder.Rows().contains("archive|" + c00 + "|"));

    recorder.Clear();
    fs::remove(work / "set.c00");
    EXPECT_FALSE(engine.List(first) && engine.Test(first));
    // Once set.c00 is removed, the error row names only the file name of the missing volume, not
    // its path.
    EXPECT_TRUE(recorder.Rows().contains("error|set.c00|Cannot find archive"))
        << recorder.Rows().join("\n").toStdString();
}

TEST_F(AceEngineTest, UnsafeNamesAreRefusedAndNothingLeavesTheDestination) {
    const QString archive = Ace(
        "u.ace", {{.name = "..\\..\\escape.txt", .data = "x"}, {.name = "fine.txt", .data = "ok"}});
    engine.List(archive);
    engine.Extract(archive, destination);
    // The destination is work/out, so ../../escape.txt would resolve to work's parent, and
    // ../escape.txt would resolve to work itself; both places are checked.
    EXPECT_FALSE(fs::exists(work / "escape.txt"));
    EXPECT_FALSE(fs::exists(work.parent_path() / "escape.txt"));
    EXPECT_EQ(tw::test::ReadFile(dest / "fine.txt"), "ok");
    // The row shows the refused name with forward slashes and an empty name field, while the safe
    // entry next to it is still extracted.
    EXPECT_TRUE(recorder.Rows().contains("error||Unsafe path not extracted: ../../escape.txt"))
        << recorder.Rows().join("\n").toStdString();
}

TEST_F(AceEngineTest, NoAceFileAndStop) {
    // The file has an .ace name but plain text inside, so Probe fails and, as the next check
    // shows, adds no row.
    tw::test::WriteFile(work / "notes.ace", "plain text");
    const QString text = QString::fromStdString((work / "notes.ace").string());
    EXPECT_FALSE(engine.Probe(text));
    EXPECT_TRUE(recorder.Rows().isEmpty()) << "the probe is silent";

    const QString archive = Ace("s.ace", {{.name = "a.txt", .data = "a"}});
    ASSERT_TRUE(engine.List(archive));
    // The stop flag is set after List, so Extract fails before it writes any entry.
    StopRequested = true;
    EXPECT_FALSE(engine.Extract(archive, destination));
    EXPECT_FALSE(fs::exists(dest / "a.txt"));
}

TEST_F(AceEngineTest, RealArchivesFromTheOriginalArchiver) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "ace");
    // This one prompt answers 1234 for any archive that asks for a password.
    SetPasswordPrompt([](const QString&) { return QString("1234"); });
    for (const char* name :
         {"onefile.ace", "zdir.ace", "multivolume.ace", "dir2.ace", "passwd2.ace", "ALCHT.ACE"}) {
        // Each archive starts with an empty destination and a cleared recorder, so the failure
        // message and the emptiness check concern that archive alone.
        EmptyDestination();
        recorder.Clear();
        const QString archive = QString::fromStdString((fixtures / name).string());
        EXPECT_TRUE(Steps(archive)) << name << "\n" << recorder.Rows().join("\n").toStdString();
        EXPECT_FALSE(fs::is_empty(dest)) << name;
    }
}

} // namespace
