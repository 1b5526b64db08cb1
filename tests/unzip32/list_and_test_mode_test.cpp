/*
 * Drives UnzipCall in list, test and extract modes and checks the printed pieces, the listing
 * records and the totals it fills in. It covers a normal listing and test run; an empty archive
 * against a non-ZIP and a missing file; the archive comment; and a repeated listing that must
 * match a fresh walk. It also covers the outcome callback, which takes over the per-entry progress
 * pieces while the rest still print. Outcome records land in the global handedOutcomes, because
 * the callback is a plain function with no context.
 */
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;
using tw::test::ZipEntry;
using Kind = tw::test::ZipEntry::Kind;

namespace {

// Local time of the fixtures' entries, as the list line shows it.
std::string ListStamp(std::time_t time) {
    std::tm local{};
    // localtime_r fills the caller's struct, so no shared buffer is involved. The format gives
    // month-day-year hours:minutes.
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%Y %H:%M", &local);
    return text;
}

} // namespace

TEST(UnzipList, PrintsHeadingEntryLinesAndTotalsAndReadsNoData) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive,
                       {{"docs/", "", Kind::Folder},
                        {"docs/warning.txt", "hello"},
                        {"secret.txt", "hidden", Kind::File}},
                       {});
    // locked.zip is AES-256 encrypted with a password, and listing it must ask for none.
    tw::test::WriteZip(Work() / "locked.zip", {{"secret.txt", "hidden"}},
                       tw::test::ZipWriteOptions::Encrypted("aes256", "pw"));
    UnzipCall call(archive);
    call.List();
    EXPECT_EQ(call.Run(), UZ_OK);
    const auto& pieces = call.Pieces();
    // The pieces are the heading, three entry lines and the totals line.
    ASSERT_EQ(pieces.size(), 5u) << call.Output();
    const std::string stamp = ListStamp(1700000000);
    // Every fixture entry is expected to carry the stamp for 1700000000. The sizes 0, 5 and 6 sum
    // to the 11 checked in TotalSize.
    EXPECT_EQ(pieces[1], "          0  " + stamp + "   docs/");
    EXPECT_EQ(pieces[2], "          5  " + stamp + "   docs/warning.txt");
    EXPECT_EQ(pieces[3], "          6  " + stamp + "   secret.txt");
    EXPECT_NE(pieces[4].find("3 files"), std::string::npos);
    // Only the heading and totals are searched, so the name docs/warning.txt does not count.
    // kipping matches both Skipping and skipping.
    for (const char* word : {"warning", "testing", "inflating", "extracting", "creating", "kipping",
                             "End-of-", "is empty", "No errors"})
        for (std::size_t i : {0u, 4u})
            EXPECT_EQ(pieces[i].find(word), std::string::npos) << pieces[i];
    EXPECT_EQ(call.functions.NumMembers, 3u);
    EXPECT_EQ(call.functions.TotalSize, 11u);
    ASSERT_EQ(call.listings.size(), 3u);
    EXPECT_EQ(call.listings[0].flag, 'd');
    EXPECT_EQ(call.listings[1].crc, 0x3610a686u); // CRC-32 of "hello"
    EXPECT_EQ(call.listings[1].method, "Deflate");
    EXPECT_EQ(call.listings[2].name, "secret.txt");

    UnzipCall locked(Work() / "locked.zip");
    locked.List();
    EXPECT_EQ(locked.Run(), UZ_OK);
    EXPECT_TRUE(locked.passwordEntries.empty());
    ASSERT_EQ(locked.listings.size(), 1u);
    EXPECT_EQ(locked.listings[0].encrypted, 1);
}

TEST(UnzipTest, PrintsTestingAndOkPerEntryAndTheSummary) {
    const fs::path archive = Work() / "a.zip";
    tw::test::WriteZip(archive, {{"dir/", "", Kind::Folder},
                                 {"dir/creating.doc", "x"},
                                 {"b.txt", std::string(100000, 'b')}});
    UnzipCall call(archive);
    call.Test();
    EXPECT_EQ(call.Run(), UZ_OK);
    EXPECT_EQ(call.Pieces(),
              (std::vector<std::string>{
                  "    testing: dir/", "   OK", "    testing: dir/creating.doc", "   OK",
                  "    testing: b.txt", "   OK",
                  "No errors detected in compressed data of " + archive.string() + "."}));
    EXPECT_EQ(call.functions.NumMembers, 3u);
    // Test mode creates nothing, not even the dir/ folder it tested.
    EXPECT_FALSE(fs::exists(Work() / "dir"));
}

TEST(UnzipTest, EmptyArchivesAndOtherFilesAreToldApart) {
    // A lone end-of-central-directory record: the signature and 18 zero bytes, 22 in all, counting
    // zero entries. text.zip has no signature in its 5000 bytes, and missing.zip is never written.
    WriteFile(Work() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    WriteFile(Work() / "text.zip", std::string(5000, 't'));
    struct Case {
        const char* file;
        std::string piece;
        int result;
    };
    const std::vector<Case> cases = {
        {"empty.zip", "warning [" + (Work() / "empty.zip").string() + "]:  zipfile is empty",
         UZ_OK},
        {"text.zip", "  End-of-central-directory signature not found.", UZ_NOTZIP},
        {"missing.zip", "  cannot find or open " + (Work() / "missing.zip").string() + ".",
         UZ_NOTZIP},
    };
    for (const auto& c : cases) {
        // Mode 0 lists, 1 tests and 2 extracts into the work folder. Each mode must print only the
        // one piece.
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            UnzipCall call(Work() / c.file);
            if (mode == 0)
                call.List();
            else if (mode == 1)
                call.Test();
            else
                call.Extract(Work());
            // Preset to 77 so the empty case shows that NumMembers is reset to 0 rather than left
            // alone.
            call.functions.NumMembers = 77;
            EXPECT_EQ(call.Run(), c.result);
            EXPECT_EQ(call.Pieces(), std::vector<std::string>{c.piece});
            if (c.result == UZ_OK) {
                EXPECT_EQ(call.functions.NumMembers, 0u);
            }
        }
    }
}

TEST(UnzipList, ReportsTheArchiveCommentAndShowsItWhenAsked) {
    tw::test::WriteZip(Work() / "plain.zip", {{"a.txt", "a"}});
    std::string bytes = ReadFile(Work() / "plain.zip");
    const std::string comment = "Made for \x81"
                                "ber tests"; // CP437 u-umlaut
    // bytes.size()-2 is the low byte of the record's comment length. The comment is 19 bytes,
    // which fits in that byte.
    bytes[bytes.size() - 2] = static_cast<char>(comment.size());
    WriteFile(Work() / "comment.zip", bytes + comment);
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show);
        UnzipCall call(Work() / "comment.zip");
        call.List();
        call.options.showComment = show;
        EXPECT_EQ(call.Run(), UZ_OK);
        // CommentLength counts the 19 raw bytes. The shown comment is converted from CP437, so
        // 0x81 becomes the two UTF-8 bytes C3 BC.
        EXPECT_EQ(call.functions.CommentLength, comment.size());
        EXPECT_EQ(call.Pieces().front() == "Made for \xc3\xbc"
                                           "ber tests",
                  show)
            << call.Output();
    }
}

// Listing an archive a second time plays the first listing back: the same pieces, listings,
// totals and service calls, and a stop at the same entry ends it the same way.
TEST(UnzipList, ASecondListingSaysWhatAWalkWouldSay) {
    const fs::path archive = Work() / "tree.zip";
    tw::test::WriteZip(archive, {{"docs/", "", Kind::Folder},
                                 {"docs/a.txt", "alpha\n"},
                                 {"b.txt", std::string(5000, 'b')},
                                 {"c.txt", "c"}});
    // Everything one listing yields. names joins name, method and CRC, so a change in any of the
    // three shows.
    struct Said {
        int result;
        std::vector<std::string> pieces, served, names;
        std::uint32_t members, total;
    };
    auto list = [&](int stopAt) {
        UnzipCall call(archive);
        call.List();
        call.stopAtCall = stopAt;
        Said said{call.Run(),
                  call.Pieces(),
                  call.serviceEntries,
                  {},
                  call.functions.NumMembers,
                  call.functions.TotalSize};
        for (const auto& listing : call.listings)
            said.names.push_back(listing.name + listing.method + std::to_string(listing.crc));
        return said;
    };
    auto same = [](const Said& a, const Said& b) {
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.pieces, b.pieces);
        EXPECT_EQ(a.served, b.served);
        EXPECT_EQ(a.names, b.names);
        EXPECT_EQ(a.members, b.members);
        EXPECT_EQ(a.total, b.total);
    };
    for (const int stopAt : {-1, 0, 2}) {
        SCOPED_TRACE(stopAt);
        UnzipCall other(archive);
        other.Test();
        // Runs before each round so that the first list call walks the archive instead of
        // replaying.
        other.Run(); // any other call forgets a listing
        const Said walked = list(stopAt);
        // This full walk gives the next call something to replay.
        list(-1);
        const Said replayed = list(stopAt);
        same(replayed, walked);
    }
    // The archive changed since: listed anew.
    list(-1);
    // Rewriting the archive must make the next listing walk it again, so only new.txt appears.
    tw::test::WriteZip(archive, {{"new.txt", "n"}});
    const Said changed = list(-1);
    ASSERT_EQ(changed.names.size(), 1U);
    EXPECT_EQ(changed.names[0].substr(0, 7), "new.txt");
}

namespace {

// Collects records across every call made while the callback is set; nothing clears it.
std::vector<std::string> handedOutcomes;

void KeepOutcome(const UZENTRYOUTCOME* entry) {
    const std::string name = entry->name != nullptr ? entry->name : "";
    switch (entry->what) {
    case UZ_ENTRY_TESTING:
        handedOutcomes.push_back("    testing: " + name);
        break;
    case UZ_ENTRY_OK:
        handedOutcomes.push_back("   OK");
        break;
    case UZ_ENTRY_WRITTEN:
        // stored picks the extracting wording for a stored entry and inflating otherwise, matching
        // the printed pieces.
        handedOutcomes.push_back((entry->stored ? " extracting: " : "  inflating: ") + name);
        break;
    case UZ_ENTRY_CREATED:
        handedOutcomes.push_back("   creating: " + name);
        break;
    default:
        // Any other kind becomes ?, which cannot match an expected piece.
        handedOutcomes.push_back("?");
    }
}

} // namespace

// With the outcome callback, exactly the pieces that report one entry's progress come as records,
// in their order; everything else is printed as before.
TEST(UnzipOutcomes, TakeThePlaceOfTheEntriesPieces) {
    const fs::path archive = Work() / "tree.zip";
    tw::test::WriteZip(
        archive,
        {{"docs/", "", Kind::Folder}, {"docs/a.txt", "alpha\n"}, {"b.txt", "b"}, {"c.txt", "c"}});
    fs::create_directories(Work() / "old");
    WriteFile(Work() / "old/c.txt", "old");
    auto run = [&](const std::string& folder) {
        const fs::path out = Work() / folder;
        // Each run extracts into a fresh copy of old, so c.txt already exists in both runs and
        // produces the same extra piece.
        fs::copy(Work() / "old", out);
        std::vector<std::string> pieces;
        // Test mode runs first, then extraction, and their pieces are appended in that order.
        for (const bool test : {true, false}) {
            UnzipCall call(archive);
            if (test)
                call.Test();
            else
                call.Extract(out);
            call.Run();
            pieces.insert(pieces.end(), call.Pieces().begin(), call.Pieces().end());
        }
        return pieces;
    };
    const std::vector<std::string> printed = run("printed");
    Wiz_SetOutcomeCallback(KeepOutcome);
    const std::vector<std::string> rest = run("handed");
    // Reset so later tests print their entry pieces again.
    Wiz_SetOutcomeCallback(nullptr);
    std::vector<std::string> expectedRest;
    std::vector<std::string> expectedOutcomes;
    // Splits the printed run by the same prefixes KeepOutcome writes. Entry pieces must arrive as
    // records, and the others must still print.
    for (const auto& piece : printed) {
        const bool entry = piece.rfind("    testing: ", 0) == 0 || piece == "   OK" ||
                           piece.rfind(" extracting: ", 0) == 0 ||
                           piece.rfind("  inflating: ", 0) == 0 ||
                           piece.rfind("   creating: ", 0) == 0;
        (entry ? expectedOutcomes : expectedRest).push_back(piece);
    }
    EXPECT_EQ(rest, expectedRest);
    EXPECT_EQ(handedOutcomes, expectedOutcomes);
    EXPECT_GE(expectedRest.size(), 2U); // the test's summary and the kept existing file
}
