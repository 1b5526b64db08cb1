/*
 * Checks that turning staging on never changes what a test followed by an extraction reports or
 * writes, and that staged data never appears in the destination. UseStaging sets the two budget
 * variables and the switch. TestThenExtract runs both operations on one destination and records
 * each result list and the extracted tree. ExpectStagingChangesNothing compares a staging-off
 * reference against one staged run per entry of kStagingBudgets. The fixture's TearDown turns
 * staging off, so budgets and kept data do not carry into the next test.
 */
#include "fixture_manifest.h"
#include "support/fixtures.h"
#include "support/staging_budgets.h"
#include "support/temp_home.h"
#include "unrar_client.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::ExtractedTree;
using tw::test::File;
using tw::test::OpenFilesIn;
using tw::test::RarTestEntry;
using tw::test::RarTestOptions;
using tw::test::RunArchive;
using tw::test::RunOptions;
using tw::test::RunResult;

// Staging on with the given budgets (null: the defaults), or off.
void UseStaging(bool on, const char* memory = nullptr, const char* files = nullptr) {
    tw::test::SetEnvironment("UNRAR_STAGING_MEMORY", memory);
    tw::test::SetEnvironment("UNRAR_STAGING_FILES", files);
    RARSetStaging(on ? 1 : 0);
}

// Flattens a run into one list: each entry's processResult in order, then the end result, so a
// difference in any entry or in how the run ended fails a single comparison.
std::vector<int> Results(const RunResult& run) {
    std::vector<int> results;
    for (const auto& entry : run.entries)
        results.push_back(entry.processResult);
    results.push_back(run.endResult);
    return results;
}

struct Outcome {
    std::vector<int> test, extract;
    std::map<std::string, std::string> files;
};

// A test and then an extraction into a fresh folder, as the engine makes them; with `existing`
// one of the files is there already and is kept.
Outcome TestThenExtract(const fs::path& archive, const std::string& folder,
                        const std::string& existing = {}) {
    const fs::path out = Destination(folder);
    if (!existing.empty())
        tw::test::WriteFile(out / existing, "old\n");
    // Both runs share this destination and password, and the test runs first since it is what may
    // keep data for the extraction to place.
    RunOptions test{RAR_OM_EXTRACT, RAR_TEST, out};
    test.password = "secret";
    RunOptions extract = test;
    extract.operation = RAR_EXTRACT;
    // With a file already present, overwrite is 0, so that file must keep its "old" contents
    // whether staging is on or off.
    extract.overwrite = existing.empty() ? 1 : 0;
    Outcome outcome;
    outcome.test = Results(RunArchive(archive, test));
    outcome.extract = Results(RunArchive(archive, extract));
    outcome.files = ExtractedTree(out);
    return outcome;
}

class UnrarStaging : public ::testing::Test {
protected:
    void TearDown() override { UseStaging(false); }
};

// Every archive gives the same results and files whether the extraction places what the test
// kept, decodes the rest once a budget is spent, or decodes everything again.
void ExpectStagingChangesNothing(const fs::path& archive, const std::string& existing = {}) {
    // Counts across calls so every run gets its own folder (ref0, run1, run2, ...); reusing one
    // would leave earlier files in the compared tree.
    static int run = 0;
    UseStaging(false);
    const Outcome reference = TestThenExtract(archive, "ref" + std::to_string(run++), existing);
    for (const auto& budget : tw::test::kStagingBudgets) {
        SCOPED_TRACE(budget.label);
        // The budgets are set before each staged run and stay in force for both its test and its
        // extraction.
        UseStaging(true, budget.memory, budget.files);
        const Outcome staged = TestThenExtract(archive, "run" + std::to_string(run++), existing);
        EXPECT_EQ(staged.test, reference.test);
        EXPECT_EQ(staged.extract, reference.extract);
        EXPECT_EQ(staged.files, reference.files);
    }
}

TEST_F(UnrarStaging, RealArchivesAndVolumeSetsComeOutTheSame) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    for (const auto& [archive, reference] : tw::test::ReadManifest(fixtures / "MANIFEST.txt")) {
        SCOPED_TRACE(archive);
        ExpectStagingChangesNothing(fixtures / archive);
    }
}

TEST_F(UnrarStaging, SolidEncryptedAndKeptTargetsComeOutTheSame) {
    std::vector<RarTestEntry> entries = {File("docs/a.txt", "alpha\n"),
                                         File("big.bin", std::string(300000, 'x')),
                                         File("empty.txt", ""), File("docs/b.txt", "beta\n")};
    // A folder entry named docs goes first, ahead of the files stored under docs/.
    RarTestEntry folder;
    folder.name = "docs";
    folder.folder = true;
    entries.insert(entries.begin(), folder);
    // Eight archives: both formats, solid or not, and with or without big.bin already in the
    // destination.
    for (const auto format : {tw::test::RarFormat::Rar4, tw::test::RarFormat::Rar5})
        for (const bool solid : {false, true})
            for (const std::string existing : {"", "big.bin"}) {
                const std::string name =
                    std::string(format == tw::test::RarFormat::Rar4 ? "rar4" : "rar5") +
                    (solid ? "-solid" : "") + (existing.empty() ? "" : "-kept");
                SCOPED_TRACE(name);
                RarTestOptions options;
                options.format = format;
                options.solid = solid;
                ExpectStagingChangesNothing(
                    tw::test::Write(name + ".rar", tw::test::MakeRar(entries, options)), existing);
            }
    // Every file entry is encrypted and folders stay plain; the password matches the one
    // TestThenExtract passes.
    std::vector<RarTestEntry> sealed = entries;
    for (auto& entry : sealed)
        entry.encrypted = !entry.folder;
    RarTestOptions options;
    options.format = tw::test::RarFormat::Rar5;
    options.password = "secret";
    ExpectStagingChangesNothing(tw::test::Write("sealed.rar", tw::test::MakeRar(sealed, options)));
    // Volumes of 100000 bytes, so the 300000-byte big.bin spans several; the check opens the set
    // from its first volume.
    const auto volumes = tw::test::WriteRarVolumes(tw::test::Destination("set"), "set", entries,
                                                   100000, RarTestOptions{});
    ExpectStagingChangesNothing(volumes.front());
}

// What a test keeps never shows in the destination, goes when the caller drops it or another
// extraction comes, and is not used for an archive that changed since.
TEST_F(UnrarStaging, KeptDataNeverShowsAndGoesWhenNotPlaced) {
    std::vector<RarTestEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(
            File("f" + std::to_string(i) + ".bin", std::string(100000, char('a' + i))));
    const fs::path archive = tw::test::Write("five.rar", tw::test::MakeRar(entries));
    const fs::path out = Destination("out");
    const fs::path other = Destination("other");
    // Memory budget 0 and file budget 3: of the five 100000-byte entries the test keeps three,
    // each as an open file under out while its listing stays empty.
    UseStaging(true, "0", "3");
    const RunOptions test{RAR_OM_EXTRACT, RAR_TEST, out};

    RunArchive(archive, test);
    EXPECT_EQ(OpenFilesIn(out), 3);
    EXPECT_TRUE(fs::is_empty(out));
    // Setting the switch again drops what was kept and closes those files.
    RARSetStaging(1);
    EXPECT_EQ(OpenFilesIn(out), 0);

    RunArchive(archive, test);
    // An extraction into another folder also drops the data kept for out.
    RunArchive(archive, {RAR_OM_EXTRACT, RAR_EXTRACT, other});
    EXPECT_EQ(OpenFilesIn(out), 0);
    EXPECT_TRUE(fs::is_empty(out));

    // The same size and name, other data: the archive changed, its kept data is not placed.
    RunArchive(archive, test);
    // f0.bin keeps its name and size but gets other bytes, and the rename replaces the archive in
    // one step.
    std::vector<RarTestEntry> changed = entries;
    changed[0].data = std::string(100000, 'z');
    tw::test::WriteFile(archive.string() + ".new", tw::test::MakeRar(changed));
    fs::rename(archive.string() + ".new", archive);
    const RunResult extracted = RunArchive(archive, {RAR_OM_EXTRACT, RAR_EXTRACT, out});
    EXPECT_EQ(extracted.endResult, ERAR_END_ARCHIVE);
    EXPECT_EQ(OpenFilesIn(out), 0);
    // The new bytes come out, so the data kept for the old f0.bin was not placed.
    EXPECT_EQ(tw::test::ReadFile(out / "f0.bin"), std::string(100000, 'z'));
}

// A process killed while it keeps a test's data leaves nothing in the destination.
TEST_F(UnrarStaging, AKilledRunLeavesNothing) {
    const fs::path archive = tw::test::Write(
        "one.rar", tw::test::MakeRar({File("large.bin", std::string(500000, 'q'))}));
    const fs::path out = Destination("out");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        UseStaging(true);
        RunArchive(archive, {RAR_OM_EXTRACT, RAR_TEST, out});
        // The child dies by SIGKILL right after the test, while it still holds kept data; _exit is
        // reached only if raise returns.
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died by the signal, and out must hold nothing afterwards.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
