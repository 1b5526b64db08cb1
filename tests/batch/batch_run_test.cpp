// The real program in batch mode, run as a script would: without a display, on real archives.
#include "app/startup.h"
#include "batch/batch_runner.h"
#include "settings/settings_store.h"
#include "support/ace_writer.h"
#include "support/cabinet_set_writer.h"
#include "support/core_application.h"
#include "support/fixtures.h"
#include "support/legacy_encoders.h"
#include "support/rar14_writer.h"
#include "support/rar_writer.h"
#include "support/scoped_environment.h"
#include "support/sevenzip_tool.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// Every file of a shared fixture's md5 list, compared below `folder`.
void ExpectMd5List(const fs::path& list, const fs::path& folder) {
    const QString text = QString::fromStdString(ReadFile(list));
    int files = 0;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString md5 = line.section(u' ', 0, 0);
        const QString name = line.section(u' ', 1).trimmed();
        const QByteArray bytes = QByteArray::fromStdString(ReadFile(folder / name.toStdString()));
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(), md5.toLatin1())
            << name.toStdString();
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST_F(BatchRunTest, ExtractsZipRarAndAceVolumeSetsInTheOrderGiven) {
    TW_REQUIRE_SHARED_FIXTURES(rar, "rar");
    TW_REQUIRE_SHARED_FIXTURES(ace, "ace");
    const fs::path zip =
        Zip(work / "in" / "t.zip", {{"inside.txt", "zip text"}, {"sub/deep.txt", "deep text"}});
    const BatchRun run = Batch({Q(zip), Q(rar / "rar_multivolume_single_file.part1.rar"),
                                Q(ace / "multivolume.ace"), "--dest", "out"});

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList& rows = run.rows;
    const qsizetype zipRow = IndexOf(rows, "Archive: t.zip");
    const qsizetype rarRow = IndexOf(rows, "Archive: rar_multivolume_single_file.part1.rar");
    const qsizetype aceRow = IndexOf(rows, "Archive: multivolume.ace");
    EXPECT_LT(zipRow, rarRow);
    EXPECT_LT(rarRow, aceRow);
    EXPECT_EQ(rows.at(zipRow + 1), "Destination: " + Destination("out"));
    EXPECT_GT(IndexOf(rows, "Processed sub/deep.txt"), zipRow);
    // Printed when added: after the volume rows, although the window shows it higher up.
    EXPECT_LT(IndexOf(rows, "Archive: rar_multivolume_single_file.part3.rar"),
              IndexOf(rows, "CRC OK"));
    EXPECT_GT(IndexOf(rows, "Processed LibarchiveAddingTest.html"), rarRow);
    EXPECT_GT(IndexOf(rows, "Archive: multivolume.c00"), aceRow);
    EXPECT_EQ(rows.count("Done"), 3);
    EXPECT_EQ(rows.last(), "Done");
    EXPECT_TRUE(run.errors.contains(" Extracting multivolume.ace ...\n"));
    EXPECT_TRUE(run.errors.endsWith(" Done.\n")) << run.errors.toStdString();

    EXPECT_EQ(ReadFile(work / "out" / "sub" / "deep.txt"), "deep text");
    EXPECT_EQ(fs::file_size(work / "out" / "LibarchiveAddingTest.html"), 20111u);
    ExpectMd5List(ace / "multivolume.ace.md5", work / "out");
}

// A set given by any of its volumes, by several or by its folder, is extracted once, from its
// first volume; a set without its first volume is extracted from its earliest one, and the run
// names the missing volume as the window's list marks it.
TEST_F(BatchRunTest, AVolumeSetGivenByLaterVolumesIsExtractedOnceFromItsFirst) {
    TW_REQUIRE_SHARED_FIXTURES(rar, "rar");
    TW_REQUIRE_SHARED_FIXTURES(ace, "ace");
    fs::create_directories(work / "sets");
    fs::create_directories(work / "gap");
    for (const char* part : {"part1", "part2", "part3"})
        fs::copy_file(rar / ("rar_multivolume_single_file." + std::string(part) + ".rar"),
                      work / (part == std::string("part1") ? "sets" : "gap") /
                          ("rar_multivolume_single_file." + std::string(part) + ".rar"));
    for (const char* part : {"part2", "part3"})
        fs::copy_file(work / "gap" / ("rar_multivolume_single_file." + std::string(part) + ".rar"),
                      work / "sets" /
                          ("rar_multivolume_single_file." + std::string(part) + ".rar"));
    for (const char* volume : {"multivolume.ace", "multivolume.c00", "multivolume.c01"})
        fs::copy_file(ace / volume, work / "sets" / volume);

    BatchRun run = Batch({"sets/rar_multivolume_single_file.part3.rar", "sets/multivolume.c01",
                          "sets/rar_multivolume_single_file.part1.rar", "sets", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(
        run.rows.filter(QRegularExpression("^Archive: ")),
        QStringList({"Archive: rar_multivolume_single_file.part1.rar",
                     "Archive: rar_multivolume_single_file.part2.rar",
                     "Archive: rar_multivolume_single_file.part3.rar", "Archive: multivolume.ace",
                     "Archive: multivolume.c00", "Archive: multivolume.c01"}))
        << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(run.rows.count("Done"), 2);
    EXPECT_TRUE(run.errors.contains("only the first volume is needed")) << "the reminder stays";
    ExpectMd5List(ace / "multivolume.ace.md5", work / "out");

    run = Batch({"gap/rar_multivolume_single_file.part3.rar", "--dest", "gap-out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(IndexOf(run.rows, "Archive: rar_multivolume_single_file.part2.rar"), 0);
    EXPECT_EQ(run.rows.filter(QRegularExpression("^Error")).value(0),
              "Error: Cannot find archive - rar_multivolume_single_file.part1.rar")
        << run.rows.join(u'\n').toStdString();
}

// A cabinet set in a searched folder is one archive, given by its first cabinet; a later one
// given alone brings the reminder and the whole set. With its second cabinet gone, the run
// names that cabinet, claims nothing extracted and fails.
TEST_F(BatchRunTest, ACabinetSetIsOneArchiveAndAMissingCabinetFailsTheRun) {
    const std::vector<CabinetSetFile> files = {{"a.txt", std::string(30000, 'a')},
                                               {"b.txt", std::string(50000, 'b')}};
    const auto cabinets = WriteCabinetSet(work / "cabs", files, {.capacity = 33000});
    ASSERT_EQ(cabinets.size(), 3u);
    BatchRun run = Batch({"cabs", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(run.rows.filter(QRegularExpression("^Archive: ")), QStringList{"Archive: set1.cab"});
    IndexOf(run.rows, "Processed b.txt");
    EXPECT_EQ(ReadFile(work / "out" / "b.txt"), files[1].data);

    // Given by a later cabinet, the set is read from its first all the same.
    run = Batch({"cabs/set3.cab", "--dest", "later"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_TRUE(run.errors.contains("only the first volume is needed")) << "the reminder";
    EXPECT_EQ(ReadFile(work / "later" / "a.txt"), files[0].data);

    fs::remove(cabinets[1]);
    run = Batch({"cabs/set1.cab", "--dest", "gone"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "), QStringList{"Error: Cannot find archive - set2.cab"})
        << run.rows.join(u'\n').toStdString();
    EXPECT_TRUE(run.rows.filter("Processed").isEmpty());
    EXPECT_FALSE(fs::exists(work / "gone" / "a.txt"));
}

TEST_F(BatchRunTest, EncryptedAceTakesOneLineOfStandardInput) {
    TW_REQUIRE_SHARED_FIXTURES(ace, "ace");
    const BatchRun run = Batch({Q(ace / "passwd2.ace"), "--dest", "out"}, "1234\n");
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(run.errors.count("Enter password for passwd2.ace : \n"), 1);
    ExpectMd5List(ace / "passwd2.ace.md5", work / "out");

    const BatchRun canceled = Batch({Q(ace / "passwd2.ace"), "--dest", "none"});
    EXPECT_EQ(canceled.exitCode, 1);
    EXPECT_EQ(canceled.rows.filter("Error: "), QStringList{"Error: Password required"});
    EXPECT_FALSE(fs::exists(work / "none" / "passwd2.m4"));

    const BatchRun wrong = Batch({Q(ace / "passwd2.ace"), "--dest", "wrong"}, "4321\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.rows.filter("Error: "), QStringList{"Error: Invalid password - passwd2.ace"});
    EXPECT_FALSE(fs::exists(work / "wrong" / "passwd2.m4"));
}

TEST_F(BatchRunTest, EachEncryptedArchiveGetsItsOwnPassword) {
    WriteFile(work / "a.ace", ace::Write({{"a.txt", "first secret", false, 0x5A2B6000, "aaa"}}));
    WriteFile(work / "b.ace", ace::Write({{"b.txt", "second secret", false, 0x5A2B6000, "bbb"}}));
    const BatchRun run = Batch({"a.ace", "b.ace", "--dest", "out"}, "aaa\nbbb\n");
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "a.txt"), "first secret");
    EXPECT_EQ(ReadFile(work / "out" / "b.txt"), "second secret");
}

TEST_F(BatchRunTest, DamagedArchiveGivesAnErrorRowAndTheRunGoesOn) {
    WriteFile(work / "notes.zip", "a text file, not an archive\n");
    Zip(work / "good.zip", {{"good.txt", "fine"}});
    const BatchRun run = Batch({"notes.zip", "good.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    const qsizetype error = IndexOf(run.rows, "Error: Not a valid archive");
    EXPECT_LT(IndexOf(run.rows, "Archive: notes.zip"), error);
    EXPECT_LT(error, IndexOf(run.rows, "Archive: good.zip"));
    EXPECT_EQ(ReadFile(work / "out" / "good.txt"), "fine");
}

TEST_F(BatchRunTest, AStoreThatCannotBeOpenedIsNamedBeforeTheRunWhichStillWorks) {
    const fs::path store = CurrentHome().config / "tamblewick" / "registry.sqlite3";
    fs::create_directories(store);
    Zip(work / "good.zip", {{"good.txt", "fine"}});
    const BatchRun run = Batch({"good.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0);
    const qsizetype said = run.errors.indexOf(u"tamblewick: The settings store "_qs + Q(store) +
                                              u" cannot be opened: it is a folder"_qs);
    EXPECT_GE(said, 0) << run.errors.toStdString();
    EXPECT_LT(said, run.errors.indexOf(u" Getting Extraction Folder"_qs));
    EXPECT_EQ(run.errors.count(u"settings store"_qs), 1);
    EXPECT_EQ(ReadFile(work / "out" / "good.txt"), "fine");
}

// Finish() reads every stamp as two ASCII digits per field.
TEST_F(BatchRunTest, StampsCarryAsciiDigitsWhereTheLocaleHasDigitsOfItsOwn) {
    Zip(work / "good.zip", {{"good.txt", "fine"}});
    for (const char* locale : {"ar_EG.UTF-8", "fa_IR.UTF-8"}) {
        const ScopedEnvironment language("LC_ALL", QString::fromLatin1(locale));
        const BatchRun run = Batch({"good.zip", "--dest", QString::fromLatin1(locale)});
        EXPECT_EQ(run.exitCode, 0) << locale;
        EXPECT_TRUE(run.rows.contains(u"Archive: good.zip"_qs)) << locale;
    }
}

// The methods of the first ZIP archivers and Deflate64, decoded by the library's own decoders.
TEST_F(BatchRunTest, ShrinkReduceImplodeAndDeflate64ArchivesExtractExactly) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "entry " + std::to_string(i * 31 % 97) + " of an old archive\n";
    RawZipEntry shrunk{"shrunk.txt", text};
    shrunk.method = 1;
    shrunk.compressed = Shrink(text);
    RawZipEntry reduced{"reduced.txt", text};
    reduced.method = 5;
    reduced.compressed = Reduce(text, 4);
    WriteFile(work / "old.zip", RawStoredZip({shrunk, reduced}));
    QStringList archives = {"old.zip"};
    const fs::path samples = "/usr/share/clamav-testfiles";
    const bool haveSamples = fs::exists(samples / "clam.impl.zip");
    if (haveSamples)
        archives << Q(samples / "clam.impl.zip") << Q(samples / "clam.d64.zip");

    const BatchRun run = Batch(archives + QStringList{"--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_GT(IndexOf(run.rows, "Processed reduced.txt"),
              IndexOf(run.rows, "Processed shrunk.txt"));
    EXPECT_EQ(ReadFile(work / "out" / "shrunk.txt"), text);
    EXPECT_EQ(ReadFile(work / "out" / "reduced.txt"), text);
    if (!haveSamples)
        GTEST_SKIP() << "clamav-testfiles is not installed: Implode and Deflate64 not run";
    for (const char* name : {"CLAM.EXE", "clam.exe"}) {
        const QByteArray bytes = QByteArray::fromStdString(ReadFile(work / "out" / name));
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(),
                  "aa15bcf478d165efd2065190eb473bcb")
            << name;
    }
}

// The libarchive underneath decrypts only Store and Deflate; these once ended in "Unknown error".
TEST_F(BatchRunTest, AesArchivesOfEveryMethodExtract) {
    if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "7zz is not installed";
    const std::string text = std::string(5000, 's') + "the end";
    const std::vector<std::string> methods = {"BZip2", "LZMA", "PPMd", "XZ"};
    QStringList archives;
    for (const std::string& method : methods) {
        WriteFile(work / "src" / (method + ".txt"), text);
        const std::string command = "cd '" + (work / "src").string() +
                                    "' && 7zz a -tzip -ppw -mem=AES256 -mm=" + method + " ../" +
                                    method + ".zip " + method + ".txt >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        archives << QString::fromStdString(method + ".zip");
    }
    const BatchRun run =
        Batch(archives + QStringList{"--dest", "out"}, QByteArray("pw\n").repeated(4));
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    for (const std::string& method : methods) {
        IndexOf(run.rows, QString::fromStdString("Processed " + method + ".txt"));
        EXPECT_EQ(ReadFile(work / "out" / (method + ".txt")), text) << method;
    }
}

TEST_F(BatchRunTest, SevenZipArchivesVolumeSetsAndSelfExtractorsExtract) {
    WriteSampleTree(work / "src");
    ASSERT_TRUE(Make7z(work / "solid.7z", work / "src", "-m0=lzma2 -ms=on"));
    ASSERT_TRUE(Make7z(work / "set.7z", work / "src", "-m0=ppmd -v64k"));
    ASSERT_TRUE(Make7z(work / "secret.7z", work / "src", "-m0=bzip2 -pSecret -mhe=on"));
    WriteFile(work / "setup.exe", "MZ" + std::string(5000, '\0') + ReadFile(work / "solid.7z"));
    const auto expected = ExtractedTree(work / "src");
    for (const char* archive : {"solid.7z", "set.7z.001", "secret.7z", "setup.exe"}) {
        const fs::path out = work / "out" / archive;
        const BatchRun run = Batch({archive, "--dest", Q(out)}, "Secret\n");
        EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
        EXPECT_EQ(run.rows.filter("Error: "), QStringList()) << archive;
        IndexOf(run.rows, "CRC OK");
        IndexOf(run.rows, "Created deep/er/");
        IndexOf(run.rows, u"Processed deep/er/nested \u00e4.txt"_qs);
        EXPECT_EQ(ExtractedTree(out), expected) << archive;
        if (archive == std::string("set.7z.001")) {
            EXPECT_LT(IndexOf(run.rows, "Archive: set.7z.001"),
                      IndexOf(run.rows, "Archive: set.7z.002"));
        }
        if (archive == std::string("secret.7z")) {
            EXPECT_EQ(run.errors.count("Enter password for secret.7z : \n"), 1);
        }
    }
}

TEST_F(BatchRunTest, WithoutThe7zLibraryOtherArchivesStillExtract) {
    const fs::path bare = work / "bare";
    fs::create_directories(bare);
    for (const char* file : {"tamblewick", "libunzip32.so", "libunrar.so", "libunacev2.so"})
        fs::copy_file(BinDir() / file, bare / file);
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    WriteFile(work / "src" / "a.txt", "a");
    ASSERT_TRUE(Make7z(work / "a.7z", work / "src", ""));
    const BatchRun run = Batch({"a.7z", "t.zip", "--dest", "out"}, {}, bare / "tamblewick");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "),
              QStringList{"Error: Cannot find libun7z.so, 7z archives are not extracted"});
    EXPECT_EQ(ReadFile(work / "out" / "inside.txt"), "text");
    EXPECT_FALSE(fs::exists(work / "out" / "a.txt"));
}

// Archives of the format before RAR 1.5, with an encrypted entry and a folder.
TEST_F(BatchRunTest, Rar14ArchivesExtractWithTheirPassword) {
    std::vector<RarTestEntry> entries = {
        {"dir", "", true}, {"dir/in.txt", "inside"}, {"sealed.txt", "sealed", false, true}};
    WriteFile(work / "old.rar", MakeRar14(entries, {false, "pw"}));
    const BatchRun run = Batch({"old.rar", "--dest", "out"}, "pw\n");
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_LT(IndexOf(run.rows, "Archive: old.rar"), IndexOf(run.rows, "Processed dir/in.txt"));
    IndexOf(run.rows, "Processed sealed.txt");
    IndexOf(run.rows, "CRC OK");
    EXPECT_EQ(ReadFile(work / "out" / "dir" / "in.txt"), "inside");
    EXPECT_EQ(ReadFile(work / "out" / "sealed.txt"), "sealed");
}

// The first entry that fails the test is named with the reason.
TEST_F(BatchRunTest, AnArchiveWhoseTestFailsMakesTheRunFail) {
    std::string bytes = ReadFile(Zip(work / "d.zip", {{"a.txt", std::string(20000, 'x')}}));
    bytes[60] = static_cast<char>(bytes[60] ^ 0xFF);
    WriteFile(work / "d.zip", bytes);
    WriteZip(work / "crc.zip", {{"good.txt", "good"}, {"bad.txt", "alpha"}, {"worse.txt", "beta"}},
             ZipWriteOptions::Stored());
    bytes = ReadFile(work / "crc.zip");
    bytes[bytes.find("alpha")] = 'A';
    bytes[bytes.find("beta")] = 'B';
    WriteFile(work / "crc.zip", bytes);
    const BatchRun run = Batch({"d.zip", "crc.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    const qsizetype failed = run.rows.indexOf(
        QRegularExpression(uR"(^Error: a\.txt failed the test \(.+\), nothing extracted$)"_qs));
    EXPECT_LT(IndexOf(run.rows, "Archive: d.zip"), failed) << run.rows.join(u'\n').toStdString();
    EXPECT_LT(
        IndexOf(run.rows, "Archive: crc.zip"),
        IndexOf(run.rows, "Error: bad.txt failed the test (CRC mismatch), nothing extracted"));
    EXPECT_EQ(run.rows.filter(u"failed the test"_qs).size(), 2) << "one row an archive";
    EXPECT_FALSE(fs::exists(work / "out" / "a.txt"));
    EXPECT_FALSE(fs::exists(work / "out" / "good.txt"));
}

// Archives every other reader extracts: names that hold the library's own words, a local header
// whose extra field is damaged, empty entries of methods that store an end marker, a ZIP file
// appended to other data.
TEST_F(BatchRunTest, ZipArchivesOtherReadersExtractDoSoHere) {
    const std::vector<std::string> names = {
        "End-of-year.txt",       "box is empty.txt",  "warning.txt",        "skipping caution.txt",
        "error: none.txt",       "testing.txt",       "No errors here.txt", "bad CRC.txt",
        "an incorrect password", "Target file exists"};
    std::vector<ZipEntry> named;
    for (const std::string& name : names)
        named.push_back({name, "content of " + name});
    Zip(work / "words.zip", named);

    std::string local =
        ReadFile(Zip(work / "local.zip", {{"local.txt", "read as the directory says"}}));
    const std::size_t firstField = 30 + static_cast<unsigned char>(local[26]);
    local[firstField + 2] = '\xff';
    local[firstField + 3] = '\xff';
    WriteFile(work / "local.zip", local);

    RawZipEntry emptyLzma{"empty.txt", ""};
    emptyLzma.method = 14;
    emptyLzma.flags = 0x0002;
    emptyLzma.compressed = std::string("\x09\x04\x05\x00\x5d\x00\x00\x80\x00\x00\x83\xff\xfb\xff"
                                       "\xff\xc0\x00\x00\x00",
                                       19);
    WriteFile(work / "lzma.zip", RawStoredZip({emptyLzma, {"full.txt", "full"}}));

    WriteFile(work / "appended.zip", std::string(5000, '\x42') +
                                         ReadFile(Zip(work / "plain.zip", {{"inside.txt", "in"}})));

    const BatchRun run =
        Batch({"words.zip", "local.zip", "lzma.zip", "appended.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_TRUE(run.rows.filter(QRegularExpression("^Error")).isEmpty())
        << run.rows.join(u'\n').toStdString();
    for (const std::string& name : names) {
        IndexOf(run.rows, QString::fromStdString("Processed " + name));
        EXPECT_EQ(ReadFile(work / "out" / name), "content of " + name);
    }
    EXPECT_EQ(ReadFile(work / "out" / "local.txt"), "read as the directory says");
    IndexOf(run.rows, "Processed empty.txt");
    EXPECT_TRUE(fs::is_regular_file(work / "out" / "empty.txt"));
    EXPECT_EQ(fs::file_size(work / "out" / "empty.txt"), 0u);
    EXPECT_EQ(ReadFile(work / "out" / "full.txt"), "full");
    EXPECT_EQ(ReadFile(work / "out" / "inside.txt"), "in");
}

// A file the system refuses to write (here: larger than the process may write) is named with
// the reason; the entries before it stay.
TEST_F(BatchRunTest, AnEntryOfAnUnknownMethodIsNamedAndFailsTheRun) {
    WriteFile(work / "m.zip",
              RawStoredZip({{.name = "good.txt", .data = "fine"},
                            {.name = "odd.txt", .data = "x", .method = 77, .compressed = "x"}}));
    const BatchRun run = Batch({"m.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    IndexOf(run.rows, "Error: Unknown compression method: odd.txt");
    EXPECT_EQ(ReadFile(work / "out" / "good.txt"), "fine");
    EXPECT_FALSE(fs::exists(work / "out" / "odd.txt"));
}

TEST_F(BatchRunTest, AWriteErrorNamesTheEntry) {
    Zip(work / "big.zip", {{"small.txt", "small"}, {"big.bin", std::string(300000, 'b')}});
    QProcess process;
    Start(process,
          {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" --batch big.zip --dest out",
           Q(BinDir() / "tamblewick")},
          "/bin/sh");
    process.closeWriteChannel();
    const BatchRun run = Finish(process);
    EXPECT_EQ(run.exitCode, 1);
    IndexOf(run.rows, "Processed small.txt");
    IndexOf(run.rows, "Error: cannot create big.bin: File too large");
    EXPECT_FALSE(fs::exists(work / "out" / "big.bin"));
}

// A full disk costs each entry that does not fit its own row; one that still fits is extracted.
// The small disk is a folder of a mount namespace of the run's own, where the system allows one.
TEST_F(BatchRunTest, OnAFullDiskEveryEntryThatDoesNotFitIsNamed) {
    std::mt19937 random(3);
    std::string noise(1500000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    Zip(work / "full.zip",
        {{"a.txt", "a"}, {"big.bin", noise}, {"big2.bin", noise}, {"d.txt", "d"}});
    fs::create_directories(work / "small");
    QProcess process;
    Start(process,
          {"-Urm", "/bin/sh", "-c",
           "mount -t tmpfs -o size=1m tmpfs small || exit 99; \"$0\" --batch full.zip --dest "
           "small/out; status=$?; ls small/out >&2; exit $status",
           Q(BinDir() / "tamblewick")},
          "/usr/bin/unshare");
    process.closeWriteChannel();
    const BatchRun run = Finish(process);
    if (run.exitCode == 99 || run.errors.contains("unshare:"))
        GTEST_SKIP() << "no mount namespace: " << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    const qsizetype big =
        IndexOf(run.rows, "Error: cannot create big.bin: No space left on device");
    EXPECT_LT(big, IndexOf(run.rows, "Error: cannot create big2.bin: No space left on device"));
    EXPECT_LT(big, IndexOf(run.rows, "Processed d.txt"));
    IndexOf(run.rows, "Processed a.txt");
    EXPECT_TRUE(run.errors.contains("d.txt")) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("big")) << "a file that did not fit is not kept";
}

// A split archive, given by its .zip or its .zip.001, extracts as the whole one; a missing part
// is named.
TEST_F(BatchRunTest, SplitZipArchivesExtractAndAMissingPartIsNamed) {
    std::string noise(150000, '\0');
    std::uint32_t state = 7;
    for (char& byte : noise)
        byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    WriteFile(work / "src" / "noise.bin", noise);
    WriteFile(work / "src" / "note.txt", "a note");
    const std::string source = "cd '" + (work / "src").string() + "' && ";
    ASSERT_EQ(std::system((source + "zip -q -s 64k ../split.zip noise.bin note.txt").c_str()), 0);
    fs::create_directories(work / "lacking");
    for (const char* part : {"split.z01", "split.zip"})
        fs::copy_file(work / part, work / "lacking" / part);
    const std::string whole = ReadFile(Zip(work / "whole.zip", {{"whole.txt", "whole"}}));
    WriteFile(work / "cut.zip.001", whole.substr(0, 40));
    WriteFile(work / "cut.zip.002", whole.substr(40));

    const BatchRun run = Batch({"split.zip", "cut.zip.001", "lacking/split.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(work / "out" / "noise.bin"), noise);
    EXPECT_EQ(ReadFile(work / "out" / "note.txt"), "a note");
    EXPECT_EQ(ReadFile(work / "out" / "whole.txt"), "whole");
    EXPECT_LT(IndexOf(run.rows, "Archive: cut.zip.001"), IndexOf(run.rows, "Processed whole.txt"));
    EXPECT_EQ(run.rows.filter(QRegularExpression("^Error")),
              QStringList({"Error: missing part of the split archive: split.z02"}))
        << run.rows.join(u'\n').toStdString();
}

TEST_F(BatchRunTest, NoNameFromAnArchiveCanForgeARowOrDriveTheTerminal) {
    const std::string forged = "\n[12/12/26][10:00:00 PM] Processed spoofed.txt\x1b[2J\r";
    // A file's own name cannot hold the slashes of a stamp.
    const std::string archive = "evil\nProcessed spoofed.txt\x1b[2J\r.zip";
    Zip(work / archive, {{"in" + forged + ".txt", "forged"}, {"plain.txt", "plain"}});
    const BatchRun run = Batch({QString::fromStdString(archive), "--dest", "out"});

    const auto hasControl = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c != u'\n' && (c < u' ' || c == u'\x7f'); });
    };
    for (const QString& row : run.rows) {
        EXPECT_FALSE(row.startsWith("Processed spoofed")) << row.toStdString();
        EXPECT_FALSE(hasControl(row)) << row.toStdString();
    }
    EXPECT_FALSE(hasControl(run.errors)) << run.errors.toStdString();
    IndexOf(run.rows, u"Archive: evil\u240AProcessed spoofed.txt\u241B[2J\u240D.zip"_qs);
    EXPECT_TRUE(run.errors.contains(u" Scanning evil\u240AProcessed"_qs))
        << run.errors.toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "plain.txt"), "plain");
}

TEST_F(BatchRunTest, WithoutAFolderToExtractIntoTheRunIsCanceled) {
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    const BatchRun run = Batch({"t.zip"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.rows.isEmpty()) << run.rows.join(u'\n').toStdString();
    EXPECT_TRUE(run.errors.contains("give --dest DIR"));
    EXPECT_TRUE(run.errors.endsWith(" Operation Canceled.\n")) << run.errors.toStdString();
    EXPECT_FALSE(fs::exists(work / "inside.txt"));
}

TEST_F(BatchRunTest, TheSettingsApplyAsInTheWindow) {
    const fs::path archive =
        Zip(work / "dl" / "setup.zip", {{"inside.txt", "kept"}, {"skip.log", "masked"}});
    for (const char* option : {"Current Directory", "Name Folder", "Delete After Extraction"})
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, option, 1);
    const QString masks = kProgramKey + "\\No Extract";
    WriteDword(HKEY_LOCAL_MACHINE, masks, "0", 1);
    WriteString(HKEY_LOCAL_MACHINE, masks, "1", "*.log");

    const BatchRun run = Batch({Q(archive), "--dest", "unused"});

    EXPECT_EQ(IndexOf(run.rows, "Archive: setup.zip") + 1,
              IndexOf(run.rows, "Destination: " + Q(work / "dl" / "setup") + "/"));
    EXPECT_EQ(ReadFile(work / "dl" / "setup" / "inside.txt"), "kept");
    EXPECT_FALSE(fs::exists(work / "dl" / "setup" / "skip.log"));
    // The entry the mask left out has its error row: the archive, which still holds it, stays.
    IndexOf(run.rows, "Error: Matched masks not to extract - skip.log");
    EXPECT_FALSE(run.rows.contains("Deleted to Recycling Bin"));
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(work / "unused"));
    EXPECT_TRUE(run.errors.contains("--dest was not used"));
}

TEST_F(BatchRunTest, ArchivesInFoldersWithLongPathsAreExtractedBesideThemselves) {
    // 3,000 characters of folders above the archives: far past the 260 of the design's buffers.
    fs::path deep = work;
    for (int i = 0; i < 20; ++i)
        deep /= std::string(149, static_cast<char>('a' + i));
    fs::create_directories(deep);
    Zip(deep / "z.zip", {{"from zip.txt", "zip"}});
    WriteFile(deep / "r.rar", MakeRar({{.name = "from rar.txt", .data = "rar"}}));
    WriteFile(deep / "a.ace", ace::Write({{.name = "from ace.txt", .data = "ace"}}));
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Current Directory", 1);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", 1);

    const BatchRun run = Batch({Q(deep / "z.zip"), Q(deep / "r.rar"), Q(deep / "a.ace")});

    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    for (const char* kind : {"zip", "rar", "ace"}) {
        const fs::path folder = deep / std::string(1, kind[0]);
        IndexOf(run.rows, "Destination: " + Q(folder) + "/");
        EXPECT_EQ(ReadFile(folder / ("from " + std::string(kind) + ".txt")), kind);
    }
    // Nothing was made at a path cut short.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
}

TEST_F(BatchRunTest, AnArchiveThePathOfWhichTheSystemRefusesIsNamedWithTheReason) {
    // Past PATH_MAX only relative steps reach it: the test climbs down and back up again.
    const fs::path start = fs::current_path();
    const std::string step(250, 'd');
    fs::path deep = work;
    fs::current_path(work);
    for (int i = 0; i < 18; ++i) {
        fs::create_directory(step);
        fs::current_path(step);
        deep /= step;
    }
    WriteZip("z.zip", {{"inside.txt", "text"}});
    fs::current_path(start);

    const BatchRun run = Batch({Q(deep / "z.zip"), "--dest", "out"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "), QStringList{"Error: Cannot open " + Q(deep / "z.zip") +
                                                      ": " + std::strerror(ENAMETOOLONG)});
    EXPECT_FALSE(fs::exists(work / "out" / "inside.txt"));

    // Beside itself: the folder is named, and nothing is made at a shorter path.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Current Directory", 1);
    const BatchRun beside = Batch({Q(deep / "z.zip")});
    EXPECT_EQ(beside.exitCode, 1);
    EXPECT_EQ(beside.rows.filter("Error: "), QStringList{"Error: Cannot create folder " + Q(deep) +
                                                         "/: " + std::strerror(ENAMETOOLONG)});
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2);

    fs::current_path(work);
    for (int i = 0; i < 18; ++i)
        fs::current_path(step);
    fs::remove("z.zip");
    for (int i = 0; i < 18; ++i) {
        fs::current_path("..");
        fs::remove(step);
    }
    fs::current_path(start);
}

TEST_F(BatchRunTest, FoldersAreSearchedAndNonArchivesLeftOut) {
    Zip(work / "tree" / "a.zip", {{"a.txt", "a"}});
    Zip(work / "tree" / "deeper" / "b.zip", {{"b.txt", "b"}});
    WriteFile(work / "tree" / "readme.txt", "no archive");
    WriteFile(work / "notes.txt", "no archive");
    const BatchRun run = Batch({"tree", "notes.txt", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // In the order the file system gives.
    QStringList archives = run.rows.filter(QRegularExpression("^Archive: "));
    archives.sort();
    EXPECT_EQ(archives, QStringList({"Archive: a.zip", "Archive: b.zip"}));
    EXPECT_TRUE(run.errors.contains("not an archive, left out: notes.txt"));
    EXPECT_EQ(ReadFile(work / "out" / "b.txt"), "b");
}

// Runs a shell command in `folder`, the real archivers making the archives; false when a tool
// is missing or fails.
bool MadeBy(const std::string& command, const fs::path& folder) {
    const std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// One run per family of the kinds libunpack reads, through the same rows as the others.
TEST_F(BatchRunTest, TarDiscImagesCabinetsCpioAndPackagesExtractEndToEnd) {
    WriteFile(work / "src" / "a.txt", "alpha\n");
    WriteFile(work / "src" / "sub" / "b.txt", "beta\n");
    struct Case {
        std::string command;
        std::string archive;
        std::string extracted; // a file that must come out, below the destination
        std::string row;       // its history row
    };
    const std::vector<Case> cases = {
        {"tar -czf t.tar.gz src", "t.tar.gz", "src/sub/b.txt", "Processed src/sub/b.txt"},
        {"tar -cJf t.txz src", "t.txz", "src/sub/b.txt", "Processed src/sub/b.txt"},
        {"tar -cf - src | zstd -q > t.tar.zst", "t.tar.zst", "src/sub/b.txt",
         "Processed src/sub/b.txt"},
        {"tar -cjf t.tbz2 src", "t.tbz2", "src/sub/b.txt", "Processed src/sub/b.txt"},
        {"gzip -c src/a.txt > alpha.gz", "alpha.gz", "a.txt", "Processed a.txt"},
        {"xz -c src/a.txt > a.txt.xz", "a.txt.xz", "a.txt", "Processed a.txt"},
        {"genisoimage -quiet -R -J -o t.iso src", "t.iso", "sub/b.txt", "Processed sub/b.txt"},
        {"genisoimage -quiet -udf -J -o u.iso src", "u.iso", "sub/b.txt", "Processed sub/b.txt"},
        {"gcab -c t.cab src/sub/b.txt", "t.cab", "src/sub/b.txt", "Processed src/sub/b.txt"},
        {"cd src && find . | cpio -o -H newc > ../t.cpio", "t.cpio", "sub/b.txt",
         "Processed sub/b.txt"},
        {"mkdir -p pkg/DEBIAN && printf 'Package: x\\nVersion: 1\\nArchitecture: all\\n"
         "Maintainer: a <a@b>\\nDescription: d\\n' > pkg/DEBIAN/control && "
         "dpkg-deb --build pkg x.deb",
         "x.deb", "debian-binary", "Processed debian-binary"},
    };
    int ran = 0;
    for (const auto& c : cases) {
        if (!MadeBy(c.command, work))
            continue;
        ++ran;
        const std::string out = "out-" + c.archive;
        const BatchRun run = Batch({Q(work / c.archive), "--dest", Q(work / out)});
        EXPECT_EQ(run.exitCode, 0) << c.archive << "\n" << run.rows.join(u'\n').toStdString();
        EXPECT_EQ(run.rows.first(), "Archive: " + QString::fromStdString(c.archive));
        EXPECT_GE(run.rows.indexOf(QString::fromStdString(c.row)), 0)
            << c.archive << "\n"
            << run.rows.join(u'\n').toStdString();
        EXPECT_TRUE(fs::is_regular_file(work / out / c.extracted)) << c.archive;
        EXPECT_TRUE(run.errors.contains(" Testing " + QString::fromStdString(c.archive) + " ..."));
    }
    EXPECT_GT(ran, 0);
}

// The own-name folder of a compressed tar leaves out ".tar" too.
TEST_F(BatchRunTest, ACompressedTarGoesToAFolderNamedWithoutTar) {
    WriteFile(work / "dl" / "src" / "a.txt", "alpha\n");
    ASSERT_TRUE(MadeBy("tar -czf backup.tar.gz src && tar -cf plain.tar src", work / "dl"));
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", 1);
    const BatchRun run = Batch({"dl/backup.tar.gz", "dl/plain.tar", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "backup" / "src" / "a.txt"), "alpha\n");
    EXPECT_EQ(ReadFile(work / "out" / "plain" / "src" / "a.txt"), "alpha\n");
}

// A damaged stream fails the test step: an error row that says so, nothing reported as
// extracted, and the run ends with errors.
TEST_F(BatchRunTest, ADamagedCompressedTarFailsItsTestAndTheRun) {
    std::string data;
    for (int i = 0; i < 50000; ++i)
        data += std::to_string(i * 7919 % 10007) + "\n";
    WriteFile(work / "src" / "data.txt", data);
    ASSERT_TRUE(MadeBy("tar -czf t.tgz src", work));
    std::string bytes = ReadFile(work / "t.tgz");
    bytes[bytes.size() - 6] = static_cast<char>(bytes[bytes.size() - 6] ^ 0x01); // the CRC-32
    WriteFile(work / "t.tgz", bytes);
    const BatchRun run = Batch({"t.tgz", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "),
              QStringList{"Error: Archive data broken: gzip data damaged: checksum mismatch"});
    EXPECT_TRUE(run.rows.filter("Processed").isEmpty()) << run.rows.join(u'\n').toStdString();
    EXPECT_FALSE(fs::exists(work / "out" / "src" / "data.txt"));
}

// A UDF image cut short ends the same way: the reader finds a file's data outside the image.
TEST_F(BatchRunTest, ACutUdfImageFailsItsTestAndTheRun) {
    std::string data;
    for (int i = 0; i < 50000; ++i)
        data += std::to_string(i) + "\n";
    WriteFile(work / "src" / "data.txt", data);
    if (!MadeBy("genisoimage -quiet -no-pad -udf -J -o t.iso src", work))
        GTEST_SKIP() << "genisoimage is missing";
    fs::resize_file(work / "t.iso", fs::file_size(work / "t.iso") - 20 * 2048);
    const BatchRun run = Batch({"t.iso", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "),
              QStringList{"Error: Archive data broken: a file's data lies outside the image"})
        << run.rows.join(u'\n').toStdString();
    EXPECT_TRUE(run.rows.filter("Processed").isEmpty()) << run.rows.join(u'\n').toStdString();
    EXPECT_FALSE(fs::exists(work / "out" / "data.txt"));
}

// A ZIP holding a tar is a ZIP, and a tar holding a ZIP a tar: each archive goes to its own
// library, whatever lies inside it.
TEST_F(BatchRunTest, ArchivesInsideOtherKindsStayFilesOfTheOuterOne) {
    Zip(work / "in" / "inner.zip", {{"z.txt", "zip text"}});
    ASSERT_TRUE(MadeBy("tar -cf outer.tar -C in inner.zip", work));
    ASSERT_TRUE(MadeBy("tar -czf inner.tgz -C in inner.zip", work));
    Zip(work / "outer.zip", {{"inner.tgz", ReadFile(work / "inner.tgz")}});
    const BatchRun run = Batch({"outer.tar", "outer.zip", "--dest", "out"});
    EXPECT_EQ(run.exitCode, 0) << run.rows.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "inner.zip"), ReadFile(work / "in" / "inner.zip"));
    EXPECT_EQ(ReadFile(work / "out" / "inner.tgz"), ReadFile(work / "inner.tgz"));
    EXPECT_FALSE(fs::exists(work / "out" / "z.txt"));
}

// Without libunpack the three run as ever; its kinds fail with a row naming it.
TEST_F(BatchRunTest, WithoutLibunpackItsKindsAloneFail) {
    fs::create_directories(work / "partial");
    for (const char* file : {"tamblewick", "libunrar.so", "libunzip32.so", "libunacev2.so"})
        fs::copy_file(BinDir() / file, work / "partial" / file);
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    WriteFile(work / "src" / "a.txt", "alpha\n");
    ASSERT_TRUE(MadeBy("tar -czf t.tgz src", work));
    const BatchRun run =
        Batch({"t.zip", "t.tgz", "--dest", "out"}, {}, work / "partial" / "tamblewick");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows.filter("Error: "), QStringList{"Error: Cannot find libunpack.so"});
    EXPECT_EQ(ReadFile(work / "out" / "inside.txt"), "text");
    EXPECT_FALSE(run.errors.contains("libunpack")) << run.errors.toStdString();
}

TEST_F(BatchRunTest, MissingLibrariesRefuseTheRun) {
    // The program alone, without the three libraries beside it.
    fs::create_directories(work / "bare");
    fs::copy_file(BinDir() / "tamblewick", work / "bare" / "tamblewick");
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    const BatchRun run = Batch({"t.zip", "--dest", "out"}, {}, work / "bare" / "tamblewick");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows, QStringList{"Error: Cannot find unacev2.dll"});
    for (const char* library : {"unacev2", "unrar", "unzip32"})
        EXPECT_TRUE(run.errors.contains(QString("tamblewick: Cannot find %1.dll").arg(library)));
    // The run never got as far as choosing a folder: --dest is no problem of its own.
    EXPECT_FALSE(run.errors.contains("--dest")) << run.errors.toStdString();
    EXPECT_FALSE(fs::exists(work / "out" / "inside.txt"));
}

TEST_F(BatchRunTest, WithoutTheWindowsModuleOnlyBatchModeStarts) {
    fs::create_directories(work / "bare");
    fs::copy_file(BinDir() / "tamblewick", work / "bare" / "tamblewick");
    QProcess version;
    Start(version, {"--version"}, work / "bare" / "tamblewick");
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);

    QProcess window;
    Start(window, {"/remreg"}, work / "bare" / "tamblewick");
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_EQ(window.exitCode(), 2);
    const QString errors = QString::fromUtf8(window.readAllStandardError());
    EXPECT_TRUE(errors.startsWith("tamblewick: cannot load the window (") &&
                errors.contains("libtamblewick-window.so"))
        << errors.toStdString();
}

TEST_F(BatchRunTest, ALibraryWithoutAnEntryPointIsNamedOnStandardErrorAndTheRunEnds) {
    const fs::path partial = work / "partial";
    fs::create_directories(partial);
    for (const char* file : {"tamblewick", "libunrar.so", "libunzip32.so"})
        fs::copy_file(BinDir() / file, partial / file);
    fs::copy_file(TW_ACE_WITHOUT_EXTRACT, partial / "libunacev2.so");
    Zip(work / "t.zip", {{"inside.txt", "text"}});
    QProcess process;
    Start(process, {"--batch", "t.zip", "--dest", "out"}, partial / "tamblewick");
    // Nobody can answer a message box here: the program must not show one.
    ASSERT_TRUE(process.waitForFinished(20000)) << "still running";
    const BatchRun run = Finish(process);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.rows, QStringList{"Error: Cannot find unacev2.dll"});
    EXPECT_TRUE(run.errors.contains("tamblewick: Could not find function in UnAceV2.Dll!\n"
                                    "tamblewick: Cannot find unacev2.dll\n"))
        << run.errors.toStdString();
    EXPECT_FALSE(fs::exists(work / "out" / "inside.txt"));
}

TEST_F(BatchRunTest, CtrlCStopsAfterTheCurrentArchive) {
    WriteFile(work / "locked.ace", ace::Write({{"l.txt", "locked", false, 0x5A2B6000, "pw"}}));
    Zip(work / "later.zip", {{"later.txt", "never"}});
    QProcess process;
    Start(process, {"--batch", "locked.ace", "later.zip", "--dest", "out"},
          BinDir() / "tamblewick");
    // It waits for a password that never comes.
    QString errors;
    for (int i = 0; i < 600 && !errors.contains("Enter password for locked.ace"); ++i) {
        process.waitForReadyRead(100);
        errors += QString::fromUtf8(process.readAllStandardError());
    }
    ASSERT_TRUE(errors.contains("Enter password for locked.ace")) << errors.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    BatchRun run = Finish(process);

    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.errors.contains("stopping after the current archive"));
    EXPECT_TRUE(run.errors.endsWith(" Operation Stopped.\n")) << run.errors.toStdString();
    EXPECT_LT(IndexOf(run.rows, "Archive: locked.ace"), IndexOf(run.rows, "Done"));
    EXPECT_EQ(run.rows.filter("Error: "), QStringList()) << "a Stop is no error";
    EXPECT_FALSE(run.rows.contains("Archive: later.zip"));
    EXPECT_FALSE(fs::exists(work / "out" / "later.txt"));
}

TEST_F(BatchRunTest, CtrlCDuringAnArchiveLetsItFinish) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back({"f" + std::to_string(i) + ".txt", "entry " + std::to_string(i)});
    Zip(work / "big.zip", entries);
    Zip(work / "later.zip", {{"later.txt", "never"}});
    QProcess process;
    Start(process, {"--batch", "big.zip", "later.zip", "--dest", "out"}, BinDir() / "tamblewick");
    // The first row is out before the archive is read.
    ASSERT_TRUE(process.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const BatchRun run = Finish(process);

    EXPECT_EQ(run.exitCode, 130);
    EXPECT_EQ(run.rows.filter(QRegularExpression("^Processed f\\d+\\.txt$")).size(), 3000)
        << run.errors.toStdString();
    EXPECT_EQ(ReadFile(work / "out" / "f2999.txt"), "entry 2999");
    EXPECT_EQ(run.rows.filter("Error: "), QStringList());
    EXPECT_FALSE(run.rows.contains("Archive: later.zip"));
    EXPECT_TRUE(run.errors.endsWith(" Operation Stopped.\n")) << run.errors.toStdString();
}

// Linux names are bytes: a name that is no UTF-8, or holds a quote, is opened by its bytes,
// named with replacement characters, and goes to the trash as it is.
TEST_F(BatchRunTest, NamesThatAreNoUtf8AreOpenedByTheirBytes) {
    Zip(work / "latin\xe9\xff.zip", {{"l.txt", "latin"}});
    Zip(work / "q\"uote.zip", {{"q.txt", "quote"}});
    Zip(work / "tree" / "found\xe9.zip", {{"f.txt", "found"}});
    WriteFile(work / "name", "latin\xe9\xff.zip");
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Delete After Extraction", 1);
    QProcess process;
    // QProcess hands its arguments over as UTF-8: the shell passes the bytes instead.
    Start(process,
          {"-c", R"sh(exec "$0" --batch "$(cat name)" "$1" tree --dest out)sh",
           Q(BinDir() / "tamblewick"), "q\"uote.zip"},
          "/bin/sh");
    const BatchRun run = Finish(process);

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.rows.join(u'\n').toStdString();
    IndexOf(run.rows, u"Archive: latin\uFFFD\uFFFD.zip"_qs);
    IndexOf(run.rows, u"Archive: q\"uote.zip"_qs);
    IndexOf(run.rows, u"Archive: found\uFFFD.zip"_qs);
    EXPECT_EQ(ReadFile(work / "out" / "l.txt"), "latin");
    EXPECT_EQ(ReadFile(work / "out" / "q.txt"), "quote");
    EXPECT_EQ(ReadFile(work / "out" / "f.txt"), "found");
    const fs::path trash = CurrentHome().data / "Trash";
    for (const char* name : {"latin\xe9\xff.zip", "q\"uote.zip", "found\xe9.zip"}) {
        EXPECT_FALSE(fs::exists(work / name) || fs::exists(work / "tree" / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
    }
    const std::string info = ReadFile(trash / "info" / "latin\xe9\xff.zip.trashinfo");
    EXPECT_NE(info.find("/latin%E9%FF.zip\n"), std::string::npos) << info;
}

// Reads the terminal's output until `wanted` shows (or the program ends) and returns it all.
std::string ReadTerminalUntil(int terminal, const std::string& wanted, std::string& seen) {
    for (int i = 0; i < 300 && seen.find(wanted) == std::string::npos; ++i) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

TEST_F(BatchRunTest, OnATerminalTheFolderIsAskedAndThePasswordHidden) {
    fs::create_directories(work / "src");
    WriteFile(work / "src" / "p.ace",
              ace::Write({{"p.txt", "private", false, 0x5A2B6000, "s3cr3t"}}));
    const std::string program = (BinDir() / "tamblewick").string();
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
        execl(program.c_str(), program.c_str(), "--batch", "src/p.ace", nullptr);
        _exit(127);
    }
    std::string seen;
    ReadTerminalUntil(terminal, "extracted into : [" + (work / "src").string() + "/] ", seen);
    ASSERT_NE(write(terminal, "\n", 1), -1); // the folder of the first archive
    ReadTerminalUntil(terminal, "Enter password for p.ace : ", seen);
    ASSERT_NE(write(terminal, "s3cr3t\n", 7), -1);
    ReadTerminalUntil(terminal, " Done.", seen);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(terminal);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_EQ(seen.find("s3cr3t"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Processed p.txt"), std::string::npos) << seen;
    EXPECT_EQ(ReadFile(work / "src" / "p.txt"), "private");
}

TEST_F(BatchRunTest, HelpVersionAndBadUsageNeedNoDisplay) {
    QProcess version;
    Start(version, {"--version"}, BinDir() / "tamblewick");
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(version.readAllStandardOutput()), WindowTitle() + "\n");

    QProcess help;
    Start(help, {"--help"}, BinDir() / "tamblewick");
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("tamblewick --batch [OPTION]... PATH..."));

    const BatchRun bad = Batch({"--dest", "out"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.rows.isEmpty());
    EXPECT_TRUE(bad.errors.contains("no archive or folder given\nTry 'tamblewick --help'."));

    // A file name that looks like an option, as a shell's wildcard may hand it over.
    const BatchRun option = Batch({"-\x1b[2J.zip", "--dest", "out"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_TRUE(option.errors.contains(u"unknown option -\u241B[2J.zip\n"_qs))
        << option.errors.toStdString();
}

} // namespace
