#include "support/fixtures.h"
#include "support/scoped_environment.h"
#include "support/sevenzip_tool.h"
#include "support/temp_home.h"
#include "un7z_client.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tw::test::ExtractedTree;
using tw::test::OpenFilesIn;

namespace {

// One solid block of many small files, a large one among them, a link and an empty file.
class Un7zStagingTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 300; ++i)
            tw::test::WriteFile(src / ("small/" + std::to_string(i) + ".txt"),
                                std::string(100 + i, static_cast<char>('a' + i % 26)) + "\n");
        std::string large(3 << 20, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>((i * 2654435761u >> 20) % 7);
        tw::test::WriteFile(src / "large.bin", large);
        tw::test::WriteFile(src / "empty.txt", "");
        fs::create_symlink("small/1.txt", src / "link");
        ASSERT_TRUE(tw::test::Make7z(archive, src, "-m0=lzma2 -ms=on"));
    }

    // A handle on the archive whose test keeps what it decodes.
    void* OpenStaged() const {
        const std::string path = archive.string();
        Un7zOpenArchiveData open{};
        open.ArcName = path.c_str();
        open.OpenMode = UN7Z_OM_EXTRACT;
        void* handle = Un7zOpenArchive(&open);
        EXPECT_NE(handle, nullptr);
        Un7zSetStaging(handle, 1);
        return handle;
    }

    // Every entry with `operation` into `out`: the results, and the names written when asked.
    static std::vector<int> Pass(void* handle, int operation, const fs::path& out,
                                 std::vector<std::string>* written = nullptr) {
        const std::string folder = out.string() + "/";
        std::vector<int> results;
        Un7zHeaderData header{};
        while (Un7zReadHeader(handle, &header) == UN7Z_SUCCESS) {
            results.push_back(Un7zProcessFile(handle, operation, folder.c_str()));
            if (written)
                written->push_back(Un7zWrittenName(handle));
        }
        return results;
    }

    struct Outcome {
        std::vector<int> testResults, extractResults;
        std::vector<std::string> written;
        std::map<std::string, std::string> tree;
    };

    // A test with the destination and then an extraction into it keeping both where a name is
    // taken, on one handle as the engine makes them (with staging) or on a handle each
    // (without). `between` runs in between.
    Outcome TestThenExtract(const fs::path& out, bool staging,
                            const std::function<void()>& between = {}) {
        Outcome outcome;
        if (!staging) {
            for (const auto& entry : tw::test::Run7z(archive, UN7Z_TEST, out).entries)
                outcome.testResults.push_back(entry.processResult);
            if (between)
                between();
            for (const auto& entry :
                 tw::test::Run7z(archive, UN7Z_EXTRACT, out, nullptr, true).entries) {
                outcome.extractResults.push_back(entry.processResult);
                outcome.written.push_back(entry.written);
            }
            outcome.tree = ExtractedTree(out);
            return outcome;
        }
        void* handle = OpenStaged();
        Un7zSetOverwrite(handle, 0);
        Un7zSetKeepBoth(handle, 1);
        outcome.testResults = Pass(handle, UN7Z_TEST, out);
        if (between)
            between();
        EXPECT_EQ(Un7zRewind(handle), UN7Z_SUCCESS);
        outcome.extractResults = Pass(handle, UN7Z_EXTRACT, out, &outcome.written);
        EXPECT_EQ(OpenFilesIn(out), 0) << "every kept file was placed or let go";
        Un7zCloseArchive(handle);
        outcome.tree = ExtractedTree(out);
        return outcome;
    }

    fs::path work = tw::test::CurrentHome().work;
    fs::path src = work / "src";
    fs::path archive = work / "a.7z";
};

// The archive's packed data is overwritten between the test and the extraction: only an
// extraction that decodes nothing again still gets every file right.
TEST_F(Un7zStagingTest, TheExtractionPlacesWhatTheTestKeptWithoutDecodingAgain) {
    const fs::path out = work / "out";
    fs::create_directories(out);
    const auto damage = [&] {
        EXPECT_TRUE(fs::is_empty(out)) << "nothing kept shows in the destination";
        EXPECT_GT(OpenFilesIn(out), 0) << "the large file is kept in a nameless file";
        std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(64);
        const std::string zeros(static_cast<std::size_t>(fs::file_size(archive) / 2), '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    };
    const auto expected = ExtractedTree(src);
    const Outcome outcome = TestThenExtract(out, true, damage);
    EXPECT_EQ(outcome.testResults, std::vector<int>(outcome.testResults.size(), UN7Z_SUCCESS));
    EXPECT_EQ(outcome.extractResults,
              std::vector<int>(outcome.extractResults.size(), UN7Z_SUCCESS));
    EXPECT_EQ(outcome.tree, expected);
    // Kept in memory, in a nameless file or empty, a file gets the archive's time to its 100 ns.
    for (const char* name : {"small/3.txt", "large.bin", "empty.txt"}) {
        struct stat made {
        }, source{};
        ASSERT_EQ(stat((out / name).c_str(), &made), 0) << name;
        ASSERT_EQ(stat((src / name).c_str(), &source), 0) << name;
        EXPECT_EQ(made.st_mtim.tv_sec, source.st_mtim.tv_sec) << name;
        EXPECT_EQ(made.st_mtim.tv_nsec, source.st_mtim.tv_nsec / 100 * 100) << name;
    }
}

// A process killed once its test kept the archive's files, before the extraction: nothing of
// them is left anywhere.
TEST_F(Un7zStagingTest, AKilledRunLeavesNothingOfWhatItKept) {
    const fs::path out = work / "out";
    fs::create_directories(out);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Pass(OpenStaged(), UN7Z_TEST, out);
        const char tested = 1;
        if (write(ready[1], &tested, 1) == 1)
            pause();
        _exit(1);
    }
    char tested = 0;
    EXPECT_EQ(read(ready[0], &tested, 1), 1);
    EXPECT_GT(OpenFilesIn(out, child), 0) << "the large file is kept";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::is_empty(out));
    close(ready[0]);
    close(ready[1]);
}

// Whatever the budgets leave out is decoded again: the same results, names and files as two
// calls without staging, a taken name kept beside the new file.
TEST_F(Un7zStagingTest, SpentBudgetsFallBackToDecodingWithTheSameOutcome) {
    struct Budget {
        const char* memory;
        const char* files;
    };
    const Budget budgets[] = {
        {nullptr, nullptr}, {"0", nullptr}, {nullptr, "0"}, {"9000", "0"}, {"0", "1"}};
    const auto existing = [&](const fs::path& out) {
        tw::test::WriteFile(out / "small/7.txt", "older");
    };
    const fs::path plainOut = work / "plain";
    existing(plainOut);
    const Outcome plain = TestThenExtract(plainOut, false);
    ASSERT_TRUE(plain.tree.contains("small/7 (2).txt"));
    int n = 0;
    for (const auto& budget : budgets) {
        const auto set = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("UN7Z_STAGING_MEMORY", budget.memory);
        set("UN7Z_STAGING_FILES", budget.files);
        const fs::path out = work / ("budget" + std::to_string(n++));
        existing(out);
        const Outcome staged = TestThenExtract(out, true);
        const std::string what = std::string("memory ") + (budget.memory ? budget.memory : "-") +
                                 ", files " + (budget.files ? budget.files : "-");
        EXPECT_EQ(staged.testResults, plain.testResults) << what;
        EXPECT_EQ(staged.extractResults, plain.extractResults) << what;
        EXPECT_EQ(staged.written, plain.written) << what;
        EXPECT_EQ(staged.tree, plain.tree) << what;
    }
    unsetenv("UN7Z_STAGING_MEMORY");
    unsetenv("UN7Z_STAGING_FILES");
}

// Asked by the library for each taken name: the names, and the answer given.
std::vector<std::string> namesAsked;
int replaceAnswer = 0;
int AnswerReplace(const char* name) {
    namesAsked.emplace_back(name);
    return replaceAnswer;
}

// Something holds the name of a small entry kept in memory (a file, a folder, a link planted
// to lead outside), of the large one kept in a nameless file, of the link and of an empty
// file: under each
// policy, kept data gives the results, names, files and questions that decoding again gives,
// and nothing outside the destination is touched.
TEST_F(Un7zStagingTest, TakenNamesFollowThePolicyWhetherKeptOrDecodedAgain) {
    struct Policy {
        const char* label;
        int overwrite;
        int keepBoth;
        int answer; // -1: no question asked
    };
    const Policy policies[] = {{"overwrite", 1, 0, -1},
                               {"keep", 0, 0, -1},
                               {"asked, replace", 0, 0, 1},
                               {"asked, keep", 0, 0, 0},
                               {"keep both, never asked", 0, 1, 0}};
    const fs::path outside = work / "outside.txt";
    const auto run = [&](const Policy& policy, const char* memory, const char* files,
                         const fs::path& out) {
        tw::test::WriteFile(outside, "outside");
        tw::test::WriteFile(out / "small/7.txt", "older");
        fs::create_directories(out / "small/8.txt");
        fs::create_symlink("../../outside.txt", out / "small/9.txt");
        tw::test::WriteFile(out / "large.bin", "older");
        tw::test::WriteFile(out / "link", "older");
        tw::test::WriteFile(out / "empty.txt", "older");
        tw::test::ScopedEnvironment memoryBudget("UN7Z_STAGING_MEMORY", memory);
        tw::test::ScopedEnvironment filesBudget("UN7Z_STAGING_FILES", files);
        void* handle = OpenStaged();
        Un7zSetOverwrite(handle, policy.overwrite);
        Un7zSetKeepBoth(handle, policy.keepBoth);
        if (policy.answer >= 0)
            Un7zSetReplaceProc(handle, AnswerReplace);
        replaceAnswer = policy.answer;
        namesAsked.clear();
        Outcome outcome;
        outcome.testResults = Pass(handle, UN7Z_TEST, out);
        Un7zRewind(handle);
        outcome.extractResults = Pass(handle, UN7Z_EXTRACT, out, &outcome.written);
        EXPECT_EQ(OpenFilesIn(out), 0);
        Un7zCloseArchive(handle);
        outcome.tree = ExtractedTree(out);
        EXPECT_EQ(tw::test::ReadFile(outside), "outside") << policy.label;
        return std::make_pair(outcome, namesAsked);
    };
    int n = 0;
    for (const Policy& policy : policies) {
        const auto [kept, keptAsked] = run(policy, "", "", work / ("kept" + std::to_string(n)));
        const auto [decoded, decodedAsked] =
            run(policy, "0", "0", work / ("decoded" + std::to_string(n++)));
        EXPECT_EQ(kept.extractResults, decoded.extractResults) << policy.label;
        EXPECT_EQ(kept.written, decoded.written) << policy.label;
        EXPECT_EQ(kept.tree, decoded.tree) << policy.label;
        EXPECT_EQ(keptAsked, decodedAsked) << policy.label;
        const std::string small7 = kept.tree.at("small/7.txt");
        const bool replaced = policy.overwrite == 1 || policy.answer == 1;
        EXPECT_EQ(small7 == ExtractedTree(src).at("small/7.txt"), replaced) << policy.label;
        EXPECT_EQ(kept.tree.at("small/8.txt"), "/") << policy.label;
        EXPECT_EQ(kept.tree.at("empty.txt").starts_with("0 bytes"), replaced) << policy.label;
        EXPECT_EQ(kept.tree.contains("small/7 (2).txt"), policy.keepBoth == 1) << policy.label;
        EXPECT_EQ(kept.tree.contains("empty (2).txt"), policy.keepBoth == 1) << policy.label;
        std::set<std::string> asked(keptAsked.begin(), keptAsked.end());
        if (policy.answer >= 0 && !policy.keepBoth)
            EXPECT_EQ(asked, (std::set<std::string>{"empty.txt", "large.bin", "link", "small/7.txt",
                                                    "small/8.txt", "small/9.txt"}))
                << policy.label;
        else
            EXPECT_TRUE(asked.empty()) << policy.label;
    }
}

} // namespace
