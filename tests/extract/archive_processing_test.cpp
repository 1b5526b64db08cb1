/*
 * Runs ProcessArchive and ProcessExecutableArchive end to end on archives written by test helpers.
 * Checks cover which engine takes each file, judged by its content and not by its name, plus the
 * status lines shown, the rows recorded and the files written. The WorkerTest fixture supplies the
 * work folder, the recorder and Path conversion. Destination creates work/out and hands it over
 * with a trailing slash. Tests that install a password prompt remove it right after the call.
 */
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "extract/archive_processing.h"
#include "reporting/run_state.h"
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "support/sevenzip_tool.h"
#include "support/zip_fixtures.h"
#include "worker_fixture.h"

#include <QRegularExpression>
#include <archive.h>
#include <archive_entry.h>

namespace fs = std::filesystem;
using tw::test::WorkerTest;

namespace {

class ArchiveProcessing : public WorkerTest {
protected:
    // Creates the folder on every call, so cases that remove work/out between runs get it back
    // before processing.
    QString Destination() {
        fs::create_directories(work / "out");
        return Path(work / "out") + "/";
    }
    // Only status messages, in order; the tests read rows separately through recorder.Rows().
    QStringList Statuses() const { return recorder.Messages().filter("status|"); }
};

// A ZIP with an .exe name still goes through scanning, testing and extracting, in that order.
TEST_F(ArchiveProcessing, AZipNamedSetupExeGoesToTheZipEngine) {
    const auto archive = work / "setup.exe";
    tw::test::WriteZip(archive, {{"a.txt", "a"}});
    ProcessExecutableArchive(Path(archive), Destination());
    EXPECT_EQ(tw::test::ReadFile(work / "out/a.txt"), "a");
    EXPECT_EQ(Statuses(),
              QStringList({"status| Scanning setup.exe ...", "status| Testing setup.exe ...",
                           "status| Extracting setup.exe ..."}));
}

TEST_F(ArchiveProcessing, ASelfExtractingRarGetsItsCrcOkRow) {
    const auto archive = work / "setup.exe";
    // The 70000-byte prefix puts the RAR signature far from the start of the file; the RAR route
    // records a "crc" row before its items.
    tw::test::WriteFile(archive, tw::test::MakeRar({{.name = "r.txt", .data = "rar"}},
                                                   {.sfxPrefix = std::string(70000, 'M')}));
    ProcessExecutableArchive(Path(archive), Destination());
    EXPECT_EQ(tw::test::ReadFile(work / "out/r.txt"), "rar");
    EXPECT_EQ(recorder.Rows(), QStringList({"crc", "item|r.txt"}));
}

TEST_F(ArchiveProcessing, ARarArchiveHoldingAStoredZipIsExtractedAsTheRarArchive) {
    const auto archive = work / "outer.rar";
    // Stored, so the inner ZIP's bytes appear unchanged inside the RAR; the RAR must still win,
    // and inner.zip is written byte for byte as one file.
    const std::string inner = tw::test::RawStoredZip({{"THIS_IS_INSIDE_THE_ZIP.txt", "inside"}});
    tw::test::WriteFile(archive, tw::test::MakeRar({{.name = "payload/inner.zip", .data = inner}},
                                                   {.format = tw::test::RarFormat::Rar5}));
    ProcessArchive(Path(archive), Destination());
    EXPECT_EQ(recorder.Rows(), QStringList({"crc", "item|payload/inner.zip"}));
    EXPECT_EQ(tw::test::ReadFile(work / "out/payload/inner.zip"), inner);
}

// The 7z engine is asked last: whatever another engine takes never reaches it, whatever its
// name says.
TEST_F(ArchiveProcessing, SevenZipArchivesGoToTheirEngineAndOthersNamed7zDoNot) {
    tw::test::WriteFile(work / "src" / "s.txt", "seven");
    ASSERT_TRUE(tw::test::Make7z(work / "s.7z", work / "src", ""));
    // The 7z bytes follow "MZ" and 3000 zero bytes, so only a scan past the header finds them.
    tw::test::WriteFile(work / "setup.exe",
                        "MZ" + std::string(3000, '\0') + tw::test::ReadFile(work / "s.7z"));
    tw::test::WriteZip(work / "z.7z", {{"z.txt", "zip"}});
    tw::test::WriteFile(work / "r.7z", tw::test::MakeRar({{.name = "r.txt", .data = "rar"}}));
    ProcessArchive(Path(work / "s.7z"), Destination());
    ProcessExecutableArchive(Path(work / "setup.exe"), Destination());
    ProcessArchive(Path(work / "z.7z"), Destination());
    ProcessArchive(Path(work / "r.7z"), Destination());
    // s.txt comes out of s.7z first, so the copy inside setup.exe meets an existing file. z.7z is
    // handled as a ZIP, so it has no "crc" row, while r.7z is handled as a RAR and has one.
    EXPECT_EQ(recorder.Rows(),
              QStringList({"crc", "item|s.txt", "crc", "error|s.txt|File already exists",
                           "item|z.txt", "crc", "item|r.txt"}));
    EXPECT_EQ(tw::test::ReadFile(work / "out/s.txt"), "seven");
    EXPECT_EQ(tw::test::ReadFile(work / "out/z.txt"), "zip");
}

// A tar (gzip-compressed where asked) holding one stored file.
std::string Tar(const std::string& name, const std::string& data, bool gzip) {
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (gzip)
        archive_write_add_filter_gzip(writer);
    // The archive must fit in this 1 MiB buffer; the bytes actually written are reported through
    // used.
    std::string bytes(1 << 20, '\0');
    std::size_t used = 0;
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
    // Freeing the writer closes it, which writes the tar end blocks and flushes gzip, so used is
    // only final after this call.
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

// Each archive goes to the library of its own kind, whatever it holds and whatever it is named:
// no kind libunpack reads takes a ZIP, RAR or ACE archive, and none of those takes a tar that
// holds one of them.
TEST_F(ArchiveProcessing, EachArchiveGoesToTheLibraryOfItsKindWhateverItHolds) {
    // The same stored ZIP is wrapped in a plain tar and a gzip tar; its INSIDE_THE_ZIP.txt must
    // never reach the output, as checked after the loop.
    const std::string zip = tw::test::RawStoredZip({{"INSIDE_THE_ZIP.txt", "inside"}});
    const std::string tar = Tar("inner.tar.txt", "tar text", false);
    struct Case {
        std::string name;
        std::string bytes;
        bool executable;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"rar-holding-a-tar.tar",
         tw::test::MakeRar({{.name = "inner.tar", .data = tar}}),
         false,
         {"crc", "item|inner.tar"}},
        {"zip-named.tgz", tw::test::RawStoredZip({{"z.txt", "zip"}}), false, {"item|z.txt"}},
        {"tar-holding-a-zip.tar", Tar("inner.zip", zip, false), false, {"item|inner.zip"}},
        {"tgz-holding-a-zip.tgz", Tar("inner.zip", zip, true), false, {"item|inner.zip"}},
        {"tgz-named-setup.exe", Tar("s.txt", "sfx", true), true, {"item|s.txt"}},
    };
    // Rows and output are reset for each case, so every expectation covers one archive only; the
    // RAR case has a "crc" row and the tar and ZIP cases do not.
    for (const auto& c : cases) {
        recorder.Clear();
        fs::remove_all(work / "out");
        tw::test::WriteFile(work / c.name, c.bytes);
        if (c.executable)
            ProcessExecutableArchive(Path(work / c.name), Destination());
        else
            ProcessArchive(Path(work / c.name), Destination());
        EXPECT_EQ(recorder.Rows(), c.rows) << c.name;
    }
    EXPECT_FALSE(fs::exists(work / "out/INSIDE_THE_ZIP.txt"));
}

TEST_F(ArchiveProcessing, ATextFileNamedZipIsNotAValidArchive) {
    tw::test::WriteFile(work / "notes.zip", "just text");
    ProcessArchive(Path(work / "notes.zip"), Destination());
    // One row with an empty name, and no status at all: scanning never started.
    EXPECT_EQ(recorder.Rows(), QStringList({"error||Not a valid archive"}));
    EXPECT_TRUE(Statuses().isEmpty());
}

TEST_F(ArchiveProcessing, ADamagedZipStopsAfterItsTestAndSaysSo) {
    const auto archive = work / "d.zip";
    tw::test::WriteZip(archive, {{"a.txt", std::string(20000, 'x')}});
    std::string bytes = tw::test::ReadFile(archive);
    // Inverting every bit of one byte early in the file damages the entry, which the test step
    // catches before anything is extracted.
    bytes[60] = static_cast<char>(bytes[60] ^ 0xFF);
    tw::test::WriteFile(archive, bytes);
    ProcessArchive(Path(archive), Destination());
    // The third status replaces the extracting status: extraction never started.
    EXPECT_EQ(Statuses(), QStringList({"status| Scanning d.zip ...", "status| Testing d.zip ...",
                                       "status| Unknown error!"}));
    // The engine names the entry that failed, and the history does not look like a success.
    ASSERT_EQ(recorder.Rows().size(), 1);
    EXPECT_TRUE(recorder.Rows().front().startsWith("error|a.txt|a.txt failed the test ("))
        << recorder.Rows().front().toStdString();
    EXPECT_TRUE(recorder.Rows().front().endsWith("), nothing extracted"));
    EXPECT_FALSE(fs::exists(work / "out/a.txt"));
}

TEST_F(ArchiveProcessing, AFailedTestWhoseReasonWasReportedGetsNoSecondRow) {
    const auto archive = work / "locked.zip";
    // AES, whose two-byte check tells a wrong password; ZipCrypto's one byte lets one wrong
    // password in 256 through, which then reads as damage.
    tw::test::WriteZip(archive, {{"a.txt", "secret"}},
                       tw::test::ZipWriteOptions::Encrypted("aes256", "right"));
    // The answer is always wrong, so the AES check rejects it.
    SetPasswordPrompt([](const QString&) { return QString("wrong"); });
    ProcessArchive(Path(archive), Destination());
    SetPasswordPrompt(nullptr);
    // The status says what the user can do something about.
    EXPECT_EQ(Statuses().last(), "status| Invalid password - a.txt");
    // Only the password row: no "failed the test" summary row is added on top of it.
    EXPECT_EQ(recorder.Rows().filter("error|"), QStringList({"error|a.txt|Invalid password"}));
}

TEST_F(ArchiveProcessing, AMaskExcludesTheSameEntriesInEveryFormat) {
    tw::test::WriteFile(work / "fruit.zip",
                        tw::test::RawStoredZip({{"Äpfel.txt", "a", true}, {"birnen.txt", "b"}}));
    tw::test::WriteFile(work / "fruit.ace",
                        tw::test::ace::Write({{.name = "\x8Epfel.txt", .data = "a"}, // CP850 "Ä"
                                              {.name = "birnen.txt", .data = "b"}}));
    tw::test::WriteFile(
        work / "fruit.rar",
        tw::test::MakeRar({{.name = "Äpfel.txt", .data = "a"}, {.name = "birnen.txt", .data = "b"}},
                          {.format = tw::test::RarFormat::Rar5}));
    // A lower-case "ä" must exclude "Äpfel.txt" whether the name is UTF-8, as in ZIP and RAR, or
    // CP850, as in ACE.
    ExclusionMasks() = QStringList{"ä"};
    for (const char* archive : {"fruit.zip", "fruit.ace", "fruit.rar"}) {
        fs::remove_all(work / "out");
        recorder.Clear();
        ProcessArchive(Path(work / archive), Destination());
        EXPECT_FALSE(fs::exists(work / "out" / "Äpfel.txt")) << archive;
        EXPECT_EQ(tw::test::ReadFile(work / "out" / "birnen.txt"), "b") << archive;
        // Exactly one row may mention the excluded file, and the next check shows it is the
        // "Matched masks" error.
        EXPECT_EQ(recorder.Rows().filter("Äpfel").size(), 1)
            << archive << "\n"
            << recorder.Rows().join("\n").toStdString();
        EXPECT_EQ(recorder.Rows().filter(QRegularExpression("^error\\|Äpfel.txt\\|Matched")).size(),
                  1)
            << archive;
    }
}

TEST_F(ArchiveProcessing, StopDuringTheTestIsNoError) {
    const auto zip = work / "locked.zip";
    tw::test::WriteZip(zip, {{"a.txt", "first"}, {"b.txt", "second"}},
                       tw::test::ZipWriteOptions::Encrypted("traditional", "pw"));
    const auto ace = work / "locked.ace";
    tw::test::WriteFile(
        ace, tw::test::ace::Write({{.name = "a.txt", .data = "first", .password = "pw"},
                                   {.name = "b.txt", .data = "second", .password = "pw"}}));
    // Stop is reset for each archive, so the second run does not start already stopped.
    for (const fs::path& archive : {zip, ace}) {
        recorder.Clear();
        StopRequested = false;
        BeginRunPasswords(false); // the test step asks, also after the ACE probe did
        // Stop is pressed while the test waits for the password.
        SetPasswordPrompt([this, &archive](const QString&) {
            if (Statuses().contains(u"status| Testing "_qs + Path(archive.filename()) + u" ..."_qs))
                StopRequested = true;
            return QString("pw");
        });
        ProcessArchive(Path(archive), Destination());
        SetPasswordPrompt(nullptr);
        EXPECT_TRUE(StopRequested) << archive;
        // A stop is no failure: no error row, and the second entry is never written.
        EXPECT_EQ(recorder.Rows().filter("error|"), QStringList()) << archive;
        EXPECT_FALSE(fs::exists(work / "out/b.txt")) << archive;
    }
}

} // namespace
