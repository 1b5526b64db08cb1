// RAR and ACE archives that cannot be extracted whole: wrong passwords, damaged headers, sets
// without their first or a middle volume, names and dictionaries the system refuses. Each says
// what failed, names the entry, and the run ends with exit code 1.
#include "batch/batch_runner.h"
#include "support/ace_writer.h"
#include "support/rar_writer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// Puts the history rows and then standard error into one string, for printing when an expectation
// fails.
std::string Rows(const BatchRun& run) {
    return (run.rows.join(u'\n') + u"\n--- standard error:\n"_qs + run.errors).toStdString();
}

// The error rows, one a line, to compare whole.
std::string Errors(const BatchRun& run) {
    // QStringList::filter keeps rows containing "Error: " anywhere and preserves their order, so a
    // whole expected sequence can be compared with EXPECT_EQ.
    return run.rows.filter("Error: ").join(u'\n').toStdString();
}

// Ending in 16 bytes: encrypted data needs no padding, so its size is the entry's.
const std::string kSecret = "sixteen bytes!!!";

// what serves both as the trace label and as the destination folder, and input is fed to standard
// input as the typed answer.
struct PasswordCase {
    const char* what;
    QByteArray input;
};

// The headers are encrypted, so the entry list cannot be read without the password. A wrong or
// empty answer therefore fails the archive as a whole, named by archive, with no entry rows.
TEST_F(BatchRunTest, EncryptedRar5HeadersWithAWrongOrEmptyPasswordFail) {
    WriteFile(work / "h.rar",
              MakeRar({{.name = "inner.txt", .data = "hidden"}}, {.format = RarFormat::Rar5,
                                                                  .password = "right",
                                                                  .encryptHeaders = true,
                                                                  .passwordCheck = true}));
    // Each attempt extracts into its own folder, so one attempt's output cannot satisfy another's
    // checks.
    for (const PasswordCase& tried :
         {PasswordCase{"wrong", "wrong\n"}, PasswordCase{"empty", "\n"}}) {
        const BatchRun run = Batch({"h.rar", "--dest", tried.what}, tried.input);
        EXPECT_EQ(run.exitCode, 1) << tried.what << Rows(run);
        EXPECT_EQ(Errors(run), "Error: Invalid password - h.rar") << tried.what << Rows(run);
        EXPECT_FALSE(run.rows.contains("CRC OK")) << tried.what;
        EXPECT_TRUE(run.errors.contains(" Invalid password - h.rar")) << tried.what;
    }
    // The right answer proves the archive itself is sound, extracting "hidden" with exit code 0.
    const BatchRun right = Batch({"h.rar", "--dest", "right"}, "right\n");
    EXPECT_EQ(right.exitCode, 0) << Rows(right);
    EXPECT_EQ(ReadFile(work / "right" / "inner.txt"), "hidden");
}

// Only two entries are encrypted. With a wrong password, plain.txt is still extracted, and each
// encrypted entry gets its own "Invalid password" row.
TEST_F(BatchRunTest, AWrongRarPasswordGivesOneRowPerEntryAndNoCrcOk) {
    WriteFile(work / "p.rar", MakeRar({{.name = "plain.txt", .data = "open"},
                                       {.name = "a.txt", .data = kSecret, .encrypted = true},
                                       {.name = "b.txt", .data = kSecret, .encrypted = true}},
                                      {.format = RarFormat::Rar5, .password = "right"}));
    const BatchRun wrong = Batch({"p.rar", "--dest", "wrong"}, "wrong\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(Errors(wrong), "Error: Invalid password - a.txt\nError: Invalid password - b.txt")
        << Rows(wrong);
    EXPECT_FALSE(wrong.rows.contains("CRC OK")) << Rows(wrong);
    EXPECT_EQ(ReadFile(work / "wrong" / "plain.txt"), "open");
    EXPECT_FALSE(fs::exists(work / "wrong" / "a.txt"));

    // When no input is given at all, the prompt gets nothing. Each encrypted entry then reports
    // "Password required", while the plain entry is still written.
    const BatchRun canceled = Batch({"p.rar", "--dest", "canceled"});
    EXPECT_EQ(canceled.exitCode, 1);
    EXPECT_EQ(Errors(canceled), "Error: Password required\nError: Password required")
        << Rows(canceled);
    EXPECT_FALSE(canceled.rows.contains("CRC OK")) << Rows(canceled);
    EXPECT_EQ(ReadFile(work / "canceled" / "plain.txt"), "open");

    // The same archive with the right password extracts b.txt whole, showing that the failures
    // above come from the password alone.
    const BatchRun right = Batch({"p.rar", "--dest", "right"}, "right\n");
    EXPECT_EQ(right.exitCode, 0) << Rows(right);
    IndexOf(right.rows, "CRC OK");
    EXPECT_EQ(ReadFile(work / "right" / "b.txt"), kSecret);
}

// Even with the right password, the test expects a single "Archive header broken" row and no
// sealed.txt on disk.
TEST_F(BatchRunTest, ARar5HeaderWhoseExtraRecordsRunPastItsEndIsRefused) {
    RarTestEntry sealed{.name = "sealed.txt", .data = kSecret, .encrypted = true};
    sealed.withoutCrc = true;
    sealed.extraUnderstatedBy = 20;
    WriteFile(work / "x.rar", MakeRar({sealed}, {.format = RarFormat::Rar5, .password = "pw"}));
    const BatchRun run = Batch({"x.rar", "--dest", "out"}, "pw\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Errors(run), "Error: Archive header broken") << Rows(run);
    EXPECT_FALSE(fs::exists(work / "out" / "sealed.txt"));
}

// Three volumes: "big.bin" runs from the first into the second, "tail.txt" starts in the second.
std::vector<fs::path> WriteSet(const fs::path& folder, RarFormat format, RarVolumeNaming naming) {
    // Each entry is a run of one repeated letter, so a file read back can be compared with
    // std::string(n, c). The 100 is passed as the volume size.
    return WriteRarVolumes(folder, "set",
                           {{.name = "head.txt", .data = std::string(20, 'h')},
                            {.name = "big.bin", .data = std::string(150, 'b')},
                            {.name = "tail.txt", .data = std::string(30, 't')},
                            {.name = "last.txt", .data = std::string(60, 'l')}},
                           100, {.format = format}, naming);
}

TEST_F(BatchRunTest, ARarSetGivenByALaterVolumeNamesTheEntryThatStartedBefore) {
    struct SetCase {
        RarFormat format;
        RarVolumeNaming naming;
    };
    // Both formats are run, each with its own volume naming, so the first-volume name reported
    // below differs between the cases.
    for (const SetCase& set : {SetCase{RarFormat::Rar5, RarVolumeNaming::NewStyle},
                               SetCase{RarFormat::Rar4, RarVolumeNaming::OldStyle}}) {
        // Each case uses its own folder, so the volumes and outputs of one case cannot leak into
        // the other.
        const fs::path folder = work / (set.format == RarFormat::Rar5 ? "rar5" : "rar4");
        const auto volumes = WriteSet(folder, set.format, set.naming);
        ASSERT_GE(volumes.size(), 3u);
        // The first volume is deleted, and the set is then opened by its second volume.
        fs::remove(volumes[0]);
        const BatchRun run = Batch({Q(volumes[1]), "--dest", Q(folder / "out")});
        EXPECT_EQ(run.exitCode, 1) << Rows(run);
        // The missing first volume is named as the list marks it, then what it cost.
        EXPECT_EQ(Errors(run), "Error: Cannot find archive - " + volumes[0].filename().string() +
                                   "\nError: Starts in a previous volume: big.bin")
            << Rows(run);
        EXPECT_FALSE(run.rows.contains("CRC OK")) << Rows(run);
        EXPECT_EQ(ReadFile(folder / "out" / "tail.txt"), std::string(30, 't'));
        EXPECT_EQ(ReadFile(folder / "out" / "last.txt"), std::string(60, 'l'));
        EXPECT_FALSE(fs::exists(folder / "out" / "big.bin"));
    }
}

// Here the set is opened from its first volume with the middle one gone. A single error names
// set.part2.rar, and not even head.txt is written.
TEST_F(BatchRunTest, AMissingMiddleVolumeIsReportedOnceAndNothingIsExtracted) {
    const auto volumes = WriteSet(work, RarFormat::Rar5, RarVolumeNaming::NewStyle);
    fs::remove(volumes[1]);
    const BatchRun run = Batch({Q(volumes[0]), "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Errors(run), "Error: Cannot find archive - set.part2.rar") << Rows(run);
    // No testing row reaches standard error, so the run stops before processing any entry.
    EXPECT_FALSE(run.errors.contains(" Testing ")) << Rows(run);
    EXPECT_FALSE(fs::exists(work / "out" / "head.txt"));
}

// The volumes are built in memory, and only the second is written, as set.c00. set.ace never
// exists, which is why it is the name reported.
TEST_F(BatchRunTest, AnAceSetGivenByALaterVolumeNamesTheEntryThatStartedBefore) {
    const auto volumes = ace::WriteVolumes({{.name = "head.txt", .data = std::string(20, 'h')},
                                            {.name = "big.bin", .data = std::string(150, 'b')},
                                            {.name = "tail.txt", .data = std::string(30, 't')}},
                                           {.volumeData = 100});
    ASSERT_GE(volumes.size(), 2u);
    WriteFile(work / "set.c00", volumes[1]);
    const BatchRun run = Batch({"set.c00", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1) << Rows(run);
    EXPECT_EQ(Errors(run),
              "Error: Cannot find archive - set.ace\nError: Starts in a previous volume: big.bin")
        << Rows(run);
    EXPECT_EQ(ReadFile(work / "out" / "tail.txt"), std::string(30, 't'));
    EXPECT_FALSE(fs::exists(work / "out" / "big.bin"));
}

// With a wrong password, the status must be a clear invalid-password message rather than a generic
// unknown error.
TEST_F(BatchRunTest, AWrongAcePasswordIsWhatTheStatusSays) {
    WriteFile(work / "a.ace", ace::Write({{.name = "a.txt", .data = kSecret, .password = "pw"}}));
    const BatchRun run = Batch({"a.ace", "--dest", "out"}, "wrong\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Errors(run), "Error: Invalid password - a.ace");
    // The match includes the surrounding newlines, so the whole standard error line must be
    // exactly this text.
    EXPECT_TRUE(run.errors.contains("\n Invalid password - a.ace\n")) << Rows(run);
    EXPECT_FALSE(run.errors.contains("Unknown error")) << Rows(run);
}

// Entries the library cannot write or decode: the design's row, then one naming the entry.
TEST_F(BatchRunTest, AnEntryThatCannotBeWrittenOrDecodedIsNamedWithTheReason) {
    // The name is 300 'n' characters plus ".txt", 304 in all. The expected RAR row cuts it to its
    // first 259 characters followed by U+2026.
    const std::string longName = std::string(300, 'n') + ".txt";
    RarTestEntry huge{.name = "huge.bin", .data = "x", .packed = "not a stream"};
    huge.compression = 1 | 0x180 | (16 << 10); // RAR 7 stream, 8 GiB dictionary
    struct EntryCase {
        const char* archive;
        std::vector<RarTestEntry> entries;
        std::string errors;
    };
    // Each archive's error rows are compared whole, so any extra or reordered row fails the case.
    const std::vector<EntryCase> cases = {
        {"long.rar",
         {{.name = longName, .data = "long"}, {.name = "short.txt", .data = "short"}},
         "Error: Cannot create file: " + longName.substr(0, 259) + "\u2026 (File name too long)"},
        {"dict.rar",
         {{.name = "first.txt", .data = "first"}, huge},
         "Error: Dictionary size too large: huge.bin"},
        {"crc.rar",
         {{.name = "ok.txt", .data = "fine"},
          {.name = "bad.txt", .data = "data", .wrongCrc = true}},
         "Error: CRC mismatch or damaged data: bad.txt"},
    };
    // All three archives extract into the same out folder.
    for (const EntryCase& tried : cases) {
        WriteFile(work / tried.archive, MakeRar(tried.entries, {.format = RarFormat::Rar5}));
        const BatchRun run = Batch({tried.archive, "--dest", "out"});
        EXPECT_EQ(run.exitCode, 1) << tried.archive;
        EXPECT_EQ(Errors(run), tried.errors) << Rows(run);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work / "out"), fs::directory_iterator()), 1)
        << "only short.txt, nothing under a name cut short";
    // short.txt, from long.rar, must be written even though its neighbour's name was refused.
    EXPECT_EQ(ReadFile(work / "out" / "short.txt"), "short");

    std::string damaged =
        ace::Write({{.name = "ok.txt", .data = "fine"}, {.name = "bad.txt", .data = "data"}});
    // This flips the low bit of the archive's last byte. The expected rows name bad.txt, the last
    // entry written.
    damaged.back() ^= 1;
    WriteFile(work / "crc.ace", damaged);
    const BatchRun crc = Batch({"crc.ace", "--dest", "ace"});
    EXPECT_EQ(crc.exitCode, 1);
    EXPECT_EQ(Errors(crc), "Error: CRC mismatch or damaged data: bad.txt\nError: CRC Error")
        << Rows(crc);

    WriteFile(work / "long.ace", ace::Write({{.name = longName, .data = "long"}}));
    const BatchRun ace = Batch({"long.ace", "--dest", "ace"});
    EXPECT_EQ(ace.exitCode, 1);
    // For ACE, the long name appears in full, between a "Cannot create file" row and a "Write
    // error" row.
    EXPECT_EQ(Errors(ace), "Error: Cannot create file\nError: File name too long: " + longName +
                               "\nError: Write error")
        << Rows(ace);
    EXPECT_TRUE(fs::is_empty(work / "ace"));
}

// A file size limit stands in for a full disk: the write fails with the system's reason.
TEST_F(BatchRunTest, AFailedWriteNamesTheEntryAndTheReason) {
    const std::string big(100000, 'b');
    WriteFile(work / "w.rar", MakeRar({{.name = "big.bin", .data = big}}));
    WriteFile(work / "w.ace", ace::Write({{.name = "big.bin", .data = big}}));
    QProcess process;
    // The modifier runs in the child before the program starts. Ignoring SIGXFSZ turns a write
    // past the limit into a failed write with EFBIG instead of a killed process.
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        // 65536 bytes is below the 100000-byte entry, so writing big.bin from either archive must
        // fail partway.
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    Start(process, {"--batch", "w.rar", "w.ace", "--dest", "out"}, BinDir() / "tamblewick");
    process.closeWriteChannel();
    const BatchRun run = Finish(process);
    EXPECT_EQ(run.exitCode, 1);
    // std::strerror gives the platform's own text for EFBIG, so the expected reason matches
    // whatever the system reports.
    const std::string tooLarge = "Error: " + std::string(std::strerror(EFBIG)) + ": big.bin";
    // big.bin is named with the EFBIG reason twice, once for each archive, alongside generic write
    // error rows.
    EXPECT_EQ(Errors(run), "Error: Write error\n" + tooLarge + "\nError: File write error\n" +
                               tooLarge + "\nError: Write error")
        << Rows(run);
    // The destination stays empty, so no partly written big.bin from either archive is left
    // behind.
    EXPECT_TRUE(fs::is_empty(work / "out"));
}

} // namespace
