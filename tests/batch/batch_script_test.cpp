// Batch mode as scripts use it: JSON lines, choices for one run, nothing asked.
#include "batch/batch_runner.h"
#include "settings/settings_store.h"
#include "support/ace_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// Builds on the BatchRunTest fixture, using its work folder, archive writers and process helpers,
// and adds a runner that reads the program's JSON output.
class BatchScriptTest : public BatchRunTest {
protected:
    // The JSON lines of standard output; the history rows are on standard error.
    std::vector<QJsonObject> JsonRun(const QStringList& arguments, int expectedExit) {
        // JsonRun always puts "--batch --json" before the caller's arguments, so each test passes
        // only archives and options.
        QProcess process;
        Start(process, QStringList{"--batch", "--json"} + arguments, BinDir() / "tamblewick");
        // Closing standard input at once means any prompt reads end of input instead of waiting
        // for a person.
        process.closeWriteChannel();
        // The limit is 120 seconds. On a timeout the expectation fails, but the method still reads
        // whatever output exists.
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), expectedExit);
        // Kept in the member so a test can check the history rows after the call. Each call
        // overwrites it.
        errors = QString::fromUtf8(process.readAllStandardError());
        std::vector<QJsonObject> lines;
        // Splitting on '\n' leaves an empty piece after the final newline. That piece and any
        // blank line are skipped rather than parsed.
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError problem;
            const QJsonDocument document = QJsonDocument::fromJson(line, &problem);
            // Every nonempty line must be a complete JSON document by itself, and the line that
            // failed is printed. QJsonDocument::object() gives an empty object when the document
            // is not an object.
            EXPECT_EQ(problem.error, QJsonParseError::NoError) << line.toStdString();
            lines.push_back(document.object());
        }
        return lines;
    }

    // Standard error of the most recent JsonRun, in which the person-readable rows are expected.
    QString errors;
};

// never.zip is created but not passed, so exactly four lines are expected: one for each named
// archive and one for the run. The exit code is 1 because two archives fail.
TEST_F(BatchScriptTest, JsonGivesALinePerArchiveWithItsStatusAndOneForTheRun) {
    Zip(work / "good.zip", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    // The ACE entry carries the password "pw". With --no-input nothing can be asked, so the
    // archive ends as wrong_password.
    WriteFile(work / "locked.ace", ace::Write({{"l.txt", "locked", false, 0x5A2B6000, "pw"}}));
    WriteFile(work / "junk.zip", "this is no archive at all");
    Zip(work / "never.zip", {{"n.txt", "n"}});

    const auto lines =
        JsonRun({"good.zip", "locked.ace", "junk.zip", "--no-input", "--dest", "out"}, 1);

    ASSERT_EQ(lines.size(), 4u) << errors.toStdString();
    const struct {
        const char* name;
        const char* status;
        int files;
    } expected[] = {{"good.zip", "ok", 2},
                    {"locked.ace", "wrong_password", 0},
                    {"junk.zip", "not_an_archive", 0}};
    // Lines come in argument order. Only good.zip, at index 0, has an empty errors array.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(lines[i]["path"].toString(), Q(work / expected[i].name));
        EXPECT_EQ(lines[i]["destination"].toString(), Destination("out"));
        EXPECT_EQ(lines[i]["status"].toString(), expected[i].status);
        EXPECT_EQ(lines[i]["files"].toInt(), expected[i].files);
        EXPECT_EQ(lines[i]["errors"].toArray().isEmpty(), i == 0);
    }
    // For the locked archive, the first error's message says a password was required, not that one
    // was wrong.
    EXPECT_EQ(lines[1]["errors"].toArray().at(0)["message"].toString(), "Password required");
    // The run line comes last. One of three archives succeeded, and its exit_status matches the
    // process's exit code of 1.
    const QJsonObject run = lines[3]["run"].toObject();
    EXPECT_EQ(run["archives"].toInt(), 3);
    EXPECT_EQ(run["ok"].toInt(), 1);
    EXPECT_EQ(run["failed"].toInt(), 2);
    EXPECT_EQ(run["exit_status"].toInt(), 1);
    // The rows a person reads went to standard error, nothing was asked.
    EXPECT_TRUE(errors.contains("Processed sub/b.txt")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Enter password"));
    // Nothing from the locked archive reaches the destination.
    EXPECT_FALSE(fs::exists(work / "out" / "l.txt"));
}

TEST_F(BatchScriptTest, ChoicesOnTheCommandLineApplyToTheRunAloneAndAreNotStored) {
    // The archive lives in dl/, and out/setup/inside.txt already holds "old", so the first run
    // must overwrite into a folder named after the archive.
    const fs::path archive = Zip(work / "dl" / "setup.zip", {{"inside.txt", "new"}});
    fs::create_directories(work / "out" / "setup");
    WriteFile(work / "out" / "setup" / "inside.txt", "old");
    // The stored Overwrite is 0, so only --overwrite can make "new" replace "old".
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 0);

    // --name-folder puts entries under out/setup, named for setup.zip, and --trash removes the
    // archive after extraction.
    const BatchRun run =
        Batch({Q(archive), "--overwrite", "--name-folder", "--trash", "--dest", "out"});

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "setup" / "inside.txt"), "new");
    EXPECT_FALSE(fs::exists(archive));
    // Each value is read with a default of 7. Overwrite still reads the 0 written above. The other
    // two were never written and read 7, which shows that the run stored none of its choices.
    for (const char* option : {"Overwrite", "Name Folder", "Delete After Extraction"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, option, 7),
                  std::string(option) == "Overwrite" ? 0u : 7u);
    }

    // And the other way round: stored choices switched off for one run, a mask added.
    for (const char* option : {"Overwrite", "Name Folder"})
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, option, 1);
    // This time the stored Overwrite and Name Folder values are 1, and the command line turns both
    // off.
    const fs::path again =
        Zip(work / "again.zip", {{"inside.txt", "newer"}, {"skip.log", "masked"}});
    // The destination is out/setup itself. Without a name folder, inside.txt collides with the
    // existing "new" file, and skip.log matches the mask.
    const BatchRun second = Batch({Q(again), "--no-overwrite", "--no-name-folder", "--exclude",
                                   "*.log", "--dest", "out/setup"});
    // Overwrite is off for this run, so the earlier "new" content survives.
    EXPECT_EQ(ReadFile(work / "out" / "setup" / "inside.txt"), "new");
    EXPECT_FALSE(fs::exists(work / "out" / "setup" / "again"));
    EXPECT_FALSE(fs::exists(work / "out" / "setup" / "skip.log"));
    // Each refused entry must leave its own row in the run's history.
    for (const char* row : {"Error: File already exists - inside.txt",
                            "Error: Matched masks not to extract - skip.log"})
        EXPECT_GE(second.rows.indexOf(row), 0) << second.rows.join(u'\n').toStdString();
    // The --exclude mask must not reach the stored mask list. Value "0" under the No Extract
    // subkey reads as 0.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey + "\\No Extract", "0", 0), 0u);
}

// With no --dest and --no-input, the destination cannot be asked for. The single archive ends as
// canceled, the run exits with 1, and standard error says how to give a folder.
TEST_F(BatchScriptTest, WithoutInputNoFolderIsAskedAndTheRunIsCanceled) {
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    const auto lines = JsonRun({"t.zip", "--no-input"}, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["status"].toString(), "canceled");
    EXPECT_EQ(lines[1]["run"].toObject()["exit_status"].toInt(), 1);
    EXPECT_TRUE(errors.contains("give --dest DIR"));
}

} // namespace
