// The C interface on archives of our own writer: extraction, callbacks and their answers,
// volumes, self-extracting prefixes, and damaged or hostile input.
#include "ace_harness.h"
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/temp_home.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tw::test;
using namespace tw::test::ace;

namespace {

// Creates the folder on every call, so a test that removes it with remove_all gets it back the
// next time it passes Out() to the harness.
fs::path Out() {
    fs::create_directories(Work() / "out");
    return Work() / "out";
}

// Overwrites any earlier file of the same name, which lets the damage cases reuse one
// "damaged.ace" in turn.
fs::path Save(const std::string& name, const std::string& bytes) {
    WriteFile(Work() / name, bytes);
    return Work() / name;
}

// Names use backslashes and CP850 bytes as stored in the archive; the tests expect them back with
// slashes and UTF-8, so "docs\\caf\x82.txt" becomes "docs/caf\xC3\xA9.txt". The folder comes first
// and top.txt last, which the cancel and damage tests rely on.
std::vector<Entry> SampleEntries() {
    return {
        {"docs", "", true},
        {"docs\\readme.txt", "read me\n"},
        {"docs\\caf\x82.txt", "accent"}, // CP850 0x82 is é
        {"empty.bin", ""},
        {"top.txt", std::string(5000, 'z')},
    };
}

TEST(AceInterface, ExtractsFilesAndFoldersWithUtf8SlashNames) {
    const auto archive = Save("sample.ace", Write(SampleEntries()));
    Harness h;
    ASSERT_EQ(h.Extract(archive, Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "docs/readme.txt"), "read me\n");
    EXPECT_EQ(ReadFile(Out() / "docs/caf\xC3\xA9.txt"), "accent");
    EXPECT_TRUE(fs::exists(Out() / "empty.bin"));
    EXPECT_EQ(fs::file_size(Out() / "empty.bin"), 0u);
    EXPECT_EQ(ReadFile(Out() / "top.txt"), std::string(5000, 'z'));

    // ENTRY_BEGIN comes once per entry in archive order, the folder included, so index 0 is "docs"
    // and index 1 its first file; the target is the destination joined with a slash and the
    // converted name.
    const auto begun = h.Find("state", ACE_STATE_ENTRY_BEGIN);
    ASSERT_EQ(begun.size(), 5u);
    EXPECT_EQ(begun[1].entry, "docs/readme.txt");
    EXPECT_EQ(begun[1].target, Out().string() + "/docs/readme.txt");
    EXPECT_EQ(begun[1].operation, static_cast<std::uint32_t>(ACE_OPERATION_EXTRACT));
    EXPECT_EQ(begun[0].attributes, ACE_ATTRIBUTE_DIRECTORY);
}

// A volumeData of 100 splits the set, yet only the first volume is saved: the main header alone
// gives the volume number and flags, with no later part needed.
TEST(AceInterface, ReadArchiveDataDescribesTheMainHeader) {
    Options options;
    options.solid = true;
    options.volumeData = 100;
    const auto volumes = WriteVolumes(SampleEntries(), options);
    const auto archive = Save("set.ace", volumes[0]);
    AceArchiveInfo info{};
    ASSERT_EQ(ACEReadArchiveData(archive.c_str(), &info), ACE_RESULT_OK);
    EXPECT_EQ(info.volumeNumber, 0u);
    EXPECT_EQ(info.versionToExtract, 20u);
    EXPECT_TRUE(info.flags & ACE_ARCHIVE_SOLID);
    EXPECT_TRUE(info.flags & ACE_ARCHIVE_MULTIVOLUME);
    EXPECT_EQ(ACEReadArchiveData((Work() / "none.ace").c_str(), &info), ACE_RESULT_NOT_FOUND);
}

TEST(AceInterface, FindsTheArchiveBehindASelfExtractingModuleWithinTheWindow) {
    Options near;
    // The prefix runs 70002 bytes and ends in a decoy "**ACE**" with no valid header behind it;
    // extraction still succeeds, so the search goes on past a false signature.
    near.sfxPrefix = "MZ" + std::string(70000, '\x90') + "**ACE**"; // a decoy signature too
    Harness h;
    ASSERT_EQ(h.Extract(Save("near.exe", Write(SampleEntries(), near)), Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "docs/readme.txt"), "read me\n");

    Options far;
    // With 0x20000 + 2 = 131074 bytes of prefix the archive is no longer found, so the search
    // window ends somewhere between the two prefix lengths.
    far.sfxPrefix = "MZ" + std::string(0x20000, '\x90');
    EXPECT_EQ(h.List(Save("far.exe", Write(SampleEntries(), far))), ACE_RESULT_CANNOT_OPEN);
    EXPECT_FALSE(h.Find("error", ACE_ERROR_NOT_ACE).empty());
}

TEST(AceInterface, VolumeSetsJoinSplitFilesAndCheckTheLastPartsCrc) {
    Options options;
    // With 1500 bytes of data per volume and over 9000 bytes in all, the set needs at least four
    // volumes.
    options.volumeData = 1500;
    std::vector<Entry> entries = SampleEntries();
    entries.push_back({"big.dat", std::string(4000, 'q') + "end"});
    const auto volumes = WriteVolumes(entries, options);
    ASSERT_GE(volumes.size(), 4u);
    // Later volumes in upper case: both spellings are tried.
    Save("set.ace", volumes[0]);
    // Volume i is saved as set.C0 followed by i - 1, so four volumes give set.ace, set.C00,
    // set.C01 and set.C02.
    for (std::size_t i = 1; i < volumes.size(); ++i)
        Save("set.C0" + std::to_string(i - 1), volumes[i]);

    Harness h;
    ASSERT_EQ(h.Extract(Work() / "set.ace", Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "top.txt"), std::string(5000, 'z'));
    EXPECT_EQ(ReadFile(Out() / "big.dat"), std::string(4000, 'q') + "end");
    // One volume request per later volume: four volumes give three requests.
    EXPECT_EQ(h.Find("request", ACE_REQUEST_VOLUME).size(), volumes.size() - 1);

    // Removes the last volume, named with the volume count minus two; the tail of big.dat, the
    // last entry, lies in it, so that file must not be left half written.
    fs::remove(Work() / ("set.C0" + std::to_string(volumes.size() - 2)));
    Harness missing;
    fs::remove_all(Out());
    EXPECT_EQ(missing.Extract(Work() / "set.ace", Out()), ACE_RESULT_NOT_FOUND);
    EXPECT_EQ(missing.Find("error", ACE_ERROR_ARCHIVE_MISSING).size(), 1u);
    EXPECT_FALSE(fs::exists(Out() / "big.dat"));

    Harness cancel;
    // The cancel answer to a volume request ends even a listing with USER_BREAK.
    cancel.volumeAnswer = ACE_ANSWER_CANCEL;
    EXPECT_EQ(cancel.List(Work() / "set.ace"), ACE_RESULT_USER_BREAK);
}

TEST(AceInterface, StateAnswersSkipAndCancel) {
    const auto archive = Save("sample.ace", Write(SampleEntries()));
    Harness skip;
    // Answering NO to the state call of one entry skips only that entry, and the run still returns
    // OK.
    skip.stateAnswer = [](const Call& c) {
        return c.entry == "docs/readme.txt" ? ACE_ANSWER_NO : ACE_ANSWER_OK;
    };
    ASSERT_EQ(skip.Extract(archive, Out()), ACE_RESULT_OK);
    EXPECT_FALSE(fs::exists(Out() / "docs/readme.txt"));
    EXPECT_TRUE(fs::exists(Out() / "top.txt"));

    fs::remove_all(Out());
    Harness cancel;
    // Cancel on empty.bin, fourth of five entries, stops the run there: entries before it are on
    // disk and top.txt after it is never written.
    cancel.stateAnswer = [](const Call& c) {
        return c.entry == "empty.bin" ? ACE_ANSWER_CANCEL : ACE_ANSWER_OK;
    };
    EXPECT_EQ(cancel.Extract(archive, Out()), ACE_RESULT_USER_BREAK);
    EXPECT_TRUE(fs::exists(Out() / "docs/readme.txt"));
    EXPECT_FALSE(fs::exists(Out() / "top.txt"));
}

TEST(AceInterface, InformationRoutineCanStopInsideALargeFile) {
    // 3 << 20 is 3 MiB of 'L'; a cancel from the information routine ends the run with USER_BREAK
    // and leaves no partial large.bin.
    const auto archive = Save("large.ace", Write({{"large.bin", std::string(3 << 20, 'L')}}));
    Harness h;
    h.infoAnswer = ACE_ANSWER_CANCEL;
    EXPECT_EQ(h.Extract(archive, Out()), ACE_RESULT_USER_BREAK);
    EXPECT_FALSE(fs::exists(Out() / "large.bin"));
}

TEST(AceInterface, ExistingTargetsFollowTheOverwriteAnswer) {
    const auto archive = Save("sample.ace", Write(SampleEntries()));
    // top.txt is the only entry whose target already exists, so exactly one overwrite request is
    // expected.
    WriteFile(Out() / "top.txt", "old");
    Harness keep;
    keep.overwriteAnswer = ACE_ANSWER_NO;
    ASSERT_EQ(keep.Extract(archive, Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "top.txt"), "old");
    const auto asked = keep.Find("request", ACE_REQUEST_OVERWRITE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, Out().string() + "/top.txt");

    // Runs on the same destination, where top.txt still holds "old" from before.
    Harness replace;
    replace.overwriteAnswer = ACE_ANSWER_OK;
    ASSERT_EQ(replace.Extract(archive, Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "top.txt"), std::string(5000, 'z'));
}

// Another run creates top.txt while this one decodes it: the overwrite request comes as the
// name is created, and ENTRY_DONE only for a file that stands complete under its name.
TEST(AceInterface, ANameTakenDuringDecodingBringsTheOverwriteRequestThen) {
    const auto archive = Save("sample.ace", Write(SampleEntries()));
    // Both answers go through the same race: NO keeps the other run's file, OK replaces it with
    // the archive's 5000 bytes.
    for (const std::int32_t answer : {ACE_ANSWER_NO, ACE_ANSWER_OK}) {
        SCOPED_TRACE(answer);
        fs::remove_all(Out());
        Harness h;
        h.overwriteAnswer = answer;
        std::vector<std::string> done;
        h.stateAnswer = [&](const Call& c) {
            // The file appears only after ENTRY_BEGIN of top.txt, so no check made before decoding
            // could have seen it; still exactly one overwrite request is expected.
            if (c.code == ACE_STATE_ENTRY_BEGIN && c.entry == "top.txt")
                WriteFile(Out() / "top.txt", "other run");
            if (c.code == ACE_STATE_ENTRY_DONE) {
                done.push_back(c.entry);
                // Each ENTRY_DONE is checked against the tree at that moment: the entry's file
                // must already exist under its final name.
                EXPECT_EQ(Md5Tree(Out()).count(c.entry), 1u) << c.entry;
            }
            return ACE_ANSWER_OK;
        };
        ASSERT_EQ(h.Extract(archive, Out()), ACE_RESULT_OK);
        EXPECT_EQ(h.Find("request", ACE_REQUEST_OVERWRITE).size(), 1u);
        const bool replaced = answer == ACE_ANSWER_OK;
        EXPECT_EQ(ReadFile(Out() / "top.txt"), replaced ? std::string(5000, 'z') : "other run");
        // The folder "docs" gets no ENTRY_DONE, and top.txt gets one only when it was replaced.
        std::vector<std::string> expected = {"docs/readme.txt", "docs/caf\xc3\xa9.txt",
                                             "empty.bin"};
        if (replaced)
            expected.push_back("top.txt");
        EXPECT_EQ(done, expected);
    }
}

TEST(AceInterface, ControlCharactersInNamesBecomeVisibleInCallbacksAndFiles) {
    const auto archive = Save("ctl.ace", Write({{"a\nb\x1b.txt", "c"}}));
    Harness h;
    ASSERT_EQ(h.Extract(archive, Out()), ACE_RESULT_OK);
    const auto begun = h.Find("state", ACE_STATE_ENTRY_BEGIN);
    ASSERT_EQ(begun.size(), 1u);
    // Both the newline and the escape byte come out as '_', in the callback name and in the file
    // name alike.
    EXPECT_EQ(begun[0].entry, "a_b_.txt");
    EXPECT_EQ(ReadFile(Out() / "a_b_.txt"), "c");
}

TEST(AceInterface, ExcludeListAndFileListSelectEntries) {
    const auto archive = Save("sample.ace", Write(SampleEntries()));
    Harness h;
    // Masks are case-insensitive substrings; pieces between '*' count on their own.
    ASSERT_EQ(h.Extract(archive, Out(), "", "README\r*.bin*\r"), ACE_RESULT_OK);
    EXPECT_FALSE(fs::exists(Out() / "docs/readme.txt"));
    EXPECT_FALSE(fs::exists(Out() / "empty.bin"));
    EXPECT_TRUE(fs::exists(Out() / "top.txt"));
    // Excluded entries are still announced, so the caller can report them.
    EXPECT_EQ(h.Find("state", ACE_STATE_ENTRY_BEGIN).size(), 5u);

    fs::remove_all(Out());
    Harness only;
    // The fifth argument is the file list: "*.txt" picks the three .txt files and "empty.bin" the
    // fourth, while the "docs" folder is not announced, giving four ENTRY_BEGIN calls.
    ASSERT_EQ(only.Extract(archive, Out(), "", "", "*.txt\rempty.bin"), ACE_RESULT_OK);
    EXPECT_EQ(only.Find("state", ACE_STATE_ENTRY_BEGIN).size(), 4u);
    Harness none;
    // A file list that matches no entry ends the run with NO_FILES instead of OK.
    EXPECT_EQ(none.Extract(archive, Out(), "", "", "nothing.here"), ACE_RESULT_NO_FILES);
}

// A folder named "." is the destination itself, there already; a file of that name is refused.
TEST(AceInterface, RefusesNamesThatLeaveTheDestination) {
    // The destination lies four levels under sandbox, so names climbing two levels still land
    // inside sandbox, where the tree check would find them.
    const fs::path dest = Work() / "sandbox" / "a" / "b" / "dest";
    fs::create_directories(dest);
    const std::vector<Entry> hostile = {
        {"..\\..\\escape.txt", "x"},
        {"/abs.txt", "x"},
        {"C:\\drive.txt", "x"},
        {"ok\\..\\..\\up.txt", "x"},
        {"fine.txt", "fine"},
        {".", "", true},
        {".", "x"},
    };
    const auto archive = Save("hostile.ace", Write(hostile));
    Harness h;
    h.overwriteAnswer = ACE_ANSWER_OK;
    // With overwrite answered OK, the file "." cannot be kept out by a declined overwrite and must
    // be refused by its name; five entries raise CREATE errors, the four climbing or absolute
    // names and the file ".", while the folder "." raises none.
    EXPECT_EQ(h.Extract(archive, dest), ACE_RESULT_OTHER);
    EXPECT_EQ(h.Find("error", ACE_ERROR_CREATE).size(), 5u);
    const auto all = Md5Tree(Work() / "sandbox");
    // Only fine.txt may exist anywhere under sandbox.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.begin()->first, "a/b/dest/fine.txt");
}

TEST(AceInterface, DoesNotFollowLinksPlantedInTheDestination) {
    const fs::path dest = Out();
    fs::create_directories(Work() / "elsewhere");
    // dest/docs is a link to elsewhere, so docs/readme.txt would land outside the destination if
    // the link were followed.
    fs::create_directory_symlink(Work() / "elsewhere", dest / "docs");
    Harness h;
    EXPECT_NE(h.Extract(Save("sample.ace", Write(SampleEntries())), dest), ACE_RESULT_OK);
    EXPECT_TRUE(fs::is_empty(Work() / "elsewhere"));
}

TEST(AceInterface, EncryptedEntriesAskForThePasswordOnce) {
    std::vector<Entry> entries = {{"one.txt", "first secret", false, 0x5A2B6000, "s3cr\xC3\xA9t"},
                                  {"two.txt", "second secret", false, 0x5A2B6000, "s3cr\xC3\xA9t"}};
    // The key is made from the password's OEM bytes; é is 0x82 in CP850.
    entries[0].password = entries[1].password = "s3cr\x82t";
    // The harness gives the UTF-8 spelling, so success shows the interface turns it into the OEM
    // bytes the writer used.
    const auto archive = Save("secret.ace", Write(entries));
    Harness h;
    h.passwordToGive = "s3cr\xC3\xA9t";
    ASSERT_EQ(h.Extract(archive, Out()), ACE_RESULT_OK);
    EXPECT_EQ(ReadFile(Out() / "one.txt"), "first secret");
    EXPECT_EQ(ReadFile(Out() / "two.txt"), "second secret");
    // Both entries share the password and it is asked for once, not once per entry.
    EXPECT_EQ(h.Find("request", ACE_REQUEST_PASSWORD).size(), 1u);

    Harness wrong;
    fs::remove_all(Out());
    // The third argument gives a wrong password; the entries then fail their CRC and none is left
    // on disk.
    EXPECT_EQ(wrong.Extract(archive, Out(), "nope"), ACE_RESULT_CRC_ERROR);
    EXPECT_TRUE(Md5Tree(Out()).empty());
}

TEST(AceInterface, DamagedArchivesGiveErrorCodes) {
    const std::string good = Write(SampleEntries());
    const fs::path out = Out();
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t result;
        std::uint32_t error;
    };
    std::string badHeaderCrc = good;
    // Flipping bit 0x20 of the first letter of "top.txt" in its header changes the name's case, so
    // the header CRC no longer matches.
    badHeaderCrc[good.find("top.txt")] ^= 0x20;
    std::string badDataCrc = good;
    // The last byte belongs to the data of top.txt, the final entry, so only that file's CRC
    // fails.
    badDataCrc[good.size() - 1] ^= 1;
    std::string noAddSize = good;
    // A file header that says it has no data area: rejected like the traversal samples.
    const std::string header = Block(FileHeaderBody(0, 0, 1, 0, 0x20, 0, "x"));
    const std::string truncated = good.substr(0, good.size() - 100);
    // Each case pairs the run's result with an error code that must appear among the error
    // callbacks.
    const std::vector<Case> cases = {
        {"header crc", badHeaderCrc, ACE_RESULT_CRC_ERROR, ACE_ERROR_BROKEN},
        {"truncated", truncated, ACE_RESULT_CRC_ERROR, ACE_ERROR_BROKEN},
        {"no add size", Block(MainHeaderBody(0, 0, 20)) + header, ACE_RESULT_CRC_ERROR,
         ACE_ERROR_BROKEN},
        {"not ace", std::string(1000, 'n'), ACE_RESULT_CANNOT_OPEN, ACE_ERROR_NOT_ACE},
        {"later version", Write(SampleEntries(), {false, "", 0, 30}), ACE_RESULT_CANNOT_OPEN,
         ACE_ERROR_VERSION},
    };
    // A fresh harness per case keeps error calls of earlier cases out of the check.
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(h.Extract(Save("damaged.ace", c.bytes), out), c.result) << c.name;
        EXPECT_FALSE(h.Find("error", c.error).empty()) << c.name;
    }
    Harness crc;
    // top.txt is last, so the entries before it are already extracted when its CRC fails.
    EXPECT_EQ(crc.Extract(Save("damaged.ace", badDataCrc), out), ACE_RESULT_CRC_ERROR);
    EXPECT_FALSE(fs::exists(out / "top.txt")); // a damaged file is not left behind
    EXPECT_TRUE(fs::exists(out / "docs/readme.txt"));

    Harness missing;
    EXPECT_EQ(missing.Test(Work() / "absent.ace"), ACE_RESULT_NOT_FOUND);
    // Null arguments give INVALID_CALL.
    EXPECT_EQ(ACEList(nullptr, nullptr), ACE_RESULT_INVALID_CALL);
}

// Every flipped bit of the sample: an archive that passes its test, as the program runs it
// before extracting, extracts exactly what the intact one does.
TEST(AceInterface, AnArchiveThatPassesItsTestExtractsWhatTheIntactOneDoes) {
    const std::string good = Write(SampleEntries());
    fs::create_directories(Work() / "intact");
    Harness intactRun;
    ASSERT_EQ(intactRun.Extract(Save("good.ace", good), Work() / "intact"), ACE_RESULT_OK);
    const auto intact = ExtractedTree(Work() / "intact");
    // Steps by five bits, so every byte gets one or two flips: bit 13 flips byte 1 with mask 1 <<
    // 5 = 0x20.
    for (std::size_t bit = 0; bit < good.size() * 8; bit += 5) {
        std::string damaged = good;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        const auto archive = Save("damaged.ace", damaged);
        Harness test;
        // A damaged copy counts only if its test returns OK and no error callback was heard; all
        // others are skipped.
        if (test.Test(archive) != ACE_RESULT_OK ||
            std::any_of(test.calls.begin(), test.calls.end(),
                        [](const Call& call) { return call.routine == "error"; }))
            continue;
        fs::remove_all(Work() / "out");
        Harness extract;
        // The extraction's result is not checked; only its tree must equal the intact one.
        extract.Extract(archive, Out());
        EXPECT_EQ(ExtractedTree(Out()), intact) << "bit " << bit;
    }
}

} // namespace
