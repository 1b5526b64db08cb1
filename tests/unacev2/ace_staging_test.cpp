// ACESetStaging: a test that passed keeps what it decoded and the extraction after it places
// that instead of decoding again, with the same callbacks, results and files.
#include "ace_harness.h"
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/staging_budgets.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tw::test;
using namespace tw::test::ace;

namespace {

// Both variables are set before ACESetStaging is called; an empty folder passes nullptr, which
// TearDown uses so later tests run without staging.
void UseStaging(const fs::path& folder, const char* memory = nullptr, const char* files = nullptr) {
    SetEnvironment("UNACEV2_STAGING_MEMORY", memory);
    SetEnvironment("UNACEV2_STAGING_FILES", files);
    ACESetStaging(folder.empty() ? nullptr : folder.c_str());
}

// Every callback but the progress records, with the destination taken out of target paths.
std::vector<std::string> Heard(const Harness& h, const fs::path& out) {
    // Progress calls from the info routine are dropped, and a target starting with the destination
    // keeps only the rest, "<out>/top.txt" becoming "/top.txt", so runs into different folders
    // compare equal.
    std::vector<std::string> heard;
    for (const Call& call : h.calls) {
        if (call.routine == "info")
            continue;
        std::string target = call.target;
        if (target.rfind(out.string(), 0) == 0)
            target.erase(0, out.string().size());
        heard.push_back(call.routine + " " + std::to_string(call.code) + " " + call.entry + " " +
                        target);
    }
    return heard;
}

// One run's results: the test and extraction codes, the callbacks heard and the files by relative
// path.
struct Outcome {
    std::int32_t test = 0, extract = 0;
    std::vector<std::string> heard;
    std::map<std::string, std::string> files;
};

// Test, list and extract as a run makes them; with `existing` a file is in the way and kept.
Outcome TestListExtract(const fs::path& archive, const fs::path& out, bool existing,
                        const char* password) {
    // A single harness does the test, the listing and the extraction in that order, so what the
    // test keeps is there for the extraction; overwrite NO keeps the "old" top.txt.
    fs::create_directories(out);
    if (existing)
        WriteFile(out / "top.txt", "old");
    Harness h;
    h.overwriteAnswer = ACE_ANSWER_NO;
    h.passwordToGive = password;
    Outcome outcome;
    outcome.test = h.Test(archive);
    h.List(archive);
    outcome.extract = h.Extract(archive, out);
    outcome.heard = Heard(h, out);
    outcome.files = Md5Tree(out);
    return outcome;
}

class AceStaging : public ::testing::Test {
protected:
    void TearDown() override { UseStaging({}); }
};

void ExpectStagingChangesNothing(const fs::path& archive, bool existing = false,
                                 const char* password = nullptr) {
    // The static counter gives every reference and staged run its own folder across all calls, for
    // example ref0, run1, run2.
    static int run = 0;
    UseStaging({});
    const Outcome reference =
        TestListExtract(archive, Work() / ("ref" + std::to_string(run++)), existing, password);
    // Each budget sets the two variables, and every staged run must match the run without staging
    // in result codes, callbacks and files.
    for (const auto& budget : tw::test::kStagingBudgets) {
        SCOPED_TRACE(budget.label);
        const fs::path out = Work() / ("run" + std::to_string(run++));
        fs::create_directories(out);
        // The staging folder is the destination itself, so anything kept that showed up there
        // would change the files compared.
        UseStaging(out, budget.memory, budget.files);
        const Outcome staged = TestListExtract(archive, out, existing, password);
        EXPECT_EQ(staged.test, reference.test);
        EXPECT_EQ(staged.extract, reference.extract);
        EXPECT_EQ(staged.heard, reference.heard);
        EXPECT_EQ(staged.files, reference.files);
    }
}

std::vector<Entry> Sample() {
    return {{"docs", "", true},
            {"docs\\a.txt", "alpha\n"},
            {"big.bin", std::string(300000, 'b')},
            {"empty.bin", ""},
            {"top.txt", std::string(5000, 'z')}};
}

TEST_F(AceStaging, PlainSolidEncryptedAndVolumeSetsComeOutTheSame) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "a file in the way" : "empty destination");
        auto save = [](const std::string& name, const std::string& bytes) {
            WriteFile(Work() / name, bytes);
            return Work() / name;
        };
        ExpectStagingChangesNothing(save("plain.ace", Write(Sample())), existing);
        Options solid;
        solid.solid = true;
        ExpectStagingChangesNothing(save("solid.ace", Write(Sample(), solid)), existing);
        auto sealed = Sample();
        // Only docs\\a.txt gets the password.
        sealed[1].password = "1234";
        ExpectStagingChangesNothing(save("sealed.ace", Write(sealed)), existing, "1234");
        Options split;
        // 100000 bytes per volume against the 300000-byte big.bin give three volumes or more;
        // later names are in lower case here.
        split.volumeData = 100000;
        const auto volumes = WriteVolumes(Sample(), split);
        ASSERT_GE(volumes.size(), 3u);
        for (std::size_t i = 1; i < volumes.size(); ++i)
            save("set.c0" + std::to_string(i - 1), volumes[i]);
        ExpectStagingChangesNothing(save("set.ace", volumes[0]), existing);
    }
}

TEST_F(AceStaging, RealArchivesComeOutTheSame) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "ace");
    for (const char* name :
         {"onefile.ace", "dir2.ace", "zdir.ace", "multivolume.ace", "ALCHT.ACE"}) {
        SCOPED_TRACE(name);
        ExpectStagingChangesNothing(fixtures / name);
    }
}

// What a test keeps never shows in the destination, waits through a listing, and goes with a
// failed test, another test and the extraction.
TEST_F(AceStaging, KeptDataNeverShowsAndGoesWhenNotPlaced) {
    std::vector<Entry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({"f" + std::to_string(i) + ".bin", std::string(100000, char('a' + i))});
    WriteFile(Work() / "good.ace", Write(entries));
    std::string bytes = Write(entries);
    // One byte inside the run of 'd' in f3.bin is changed, so bad.ace fails its test with a CRC
    // error.
    bytes[bytes.find(std::string(1000, 'd')) + 10] = 'D';
    WriteFile(Work() / "bad.ace", bytes);
    const fs::path out = Work() / "out";
    fs::create_directories(out);
    // The memory variable gets "0" and the file variable "3"; after the good test three files are
    // held open in out while the folder lists as empty.
    UseStaging(out, "0", "3");

    Harness h;
    ASSERT_EQ(h.Test(Work() / "good.ace"), ACE_RESULT_OK);
    ASSERT_EQ(h.List(Work() / "good.ace"), ACE_RESULT_OK);
    EXPECT_EQ(OpenFilesIn(out), 3);
    EXPECT_TRUE(fs::is_empty(out));

    // A failed test gives up all it kept: no files stay open.
    EXPECT_EQ(h.Test(Work() / "bad.ace"), ACE_RESULT_CRC_ERROR);
    EXPECT_EQ(OpenFilesIn(out), 0);

    ASSERT_EQ(h.Test(Work() / "good.ace"), ACE_RESULT_OK);
    // The extraction places what the second test kept and leaves nothing open.
    ASSERT_EQ(h.Extract(Work() / "good.ace", out), ACE_RESULT_OK);
    EXPECT_EQ(OpenFilesIn(out), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFile(out / ("f" + std::to_string(i) + ".bin")),
                  std::string(100000, char('a' + i)));
}

} // namespace
