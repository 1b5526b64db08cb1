/*
 * Checks unrar's handling of damaged RAR archives that MakeRar builds in memory. Each test writes
 * its archive with Write, runs it through RunArchive in list, test or extract mode, and compares
 * the per-entry processResult and the final endResult. The cases cover a missing end block, a
 * declared size beyond the stored data, a failed PPMd model in a solid archive, and single flipped
 * bits compared against an intact extraction in Destination.
 */
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "unrar_client.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::ExtractedTree;
using tw::test::MakeRar;
using tw::test::RarDamage;
using tw::test::RarFormat;
using tw::test::RarTestEntry;
using tw::test::RunArchive;
using tw::test::Write;

} // namespace

// RAR 5 always writes its end-of-archive block; RAR 4 archives may lack it.
TEST(UnrarDamage, AFileEndingWhereTheEndBlockShouldStandIsACutRar5Archive) {
    // Expected end results: RAR 5 reports ERAR_BAD_DATA even with no entries, while RAR 4 ends
    // normally.
    const struct {
        RarFormat format;
        std::vector<RarTestEntry> entries;
        int endResult;
    } cases[] = {
        {RarFormat::Rar5, {}, ERAR_BAD_DATA},
        {RarFormat::Rar5, {{"a.txt", "alpha"}}, ERAR_BAD_DATA},
        {RarFormat::Rar4, {{"a.txt", "alpha"}}, ERAR_END_ARCHIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.format == RarFormat::Rar5 ? "RAR 5, " : "RAR 4, ")
                                        << c.entries.size() << " entries");
        const auto archive =
            Write("cut.rar", MakeRar(c.entries, {c.format, false, "", RarDamage::MissingEnd}));
        const auto result = RunArchive(archive, {RAR_OM_LIST, RAR_TEST});
        EXPECT_EQ(result.openResult, 0u);
        // The entries before the cut still list and process with 0; only the end result tells the
        // formats apart.
        ASSERT_EQ(result.entries.size(), c.entries.size());
        for (const auto& entry : result.entries)
            EXPECT_EQ(entry.processResult, 0);
        EXPECT_EQ(result.endResult, c.endResult);
    }
}

TEST(UnrarDamage, AnEntryWithLessDataThanItsHeaderDeclaresIsDamaged) {
    RarTestEntry entry{"huge.bin", "hello"};
    // This declares 2^62 bytes while only the five bytes of "hello" are stored, so the data runs
    // out.
    entry.declaredSize = std::uint64_t{1} << 62;
    const auto archive = Write("huge.rar", MakeRar({entry}, {RarFormat::Rar5}));
    const auto dest = Destination();
    for (const int operation : {RAR_TEST, RAR_EXTRACT}) {
        SCOPED_TRACE(operation);
        const auto result = RunArchive(archive, {RAR_OM_EXTRACT, operation, dest});
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].processResult, ERAR_BAD_DATA);
    }
    // Even after the extract pass, no partial file is left in the destination.
    EXPECT_TRUE(fs::is_empty(dest));
}

// A solid RAR 2.9 archive whose first entry's PPMd data fails halfway through a symbol, and
// whose second entry goes on with the same model: both are damaged, and nothing reads astray.
TEST(UnrarDamage, APpmdModelThatFailedIsNotContinuedByTheNextSolidEntry) {
    std::vector<RarTestEntry> entries = {
        {"first.txt", std::string("\xFE\xFF\xFF\x7F\xFF\xFF\xFF\xFF", 8)},
        {"second.txt", std::string("\x97\x80\x00\x00\x81\xEB\x0C\x11", 8)}};
    for (auto& entry : entries)
        entry.method = 0x33;
    // The solid flag makes the second entry continue the first entry's model.
    const auto archive = Write("solid.rar", MakeRar(entries, {RarFormat::Rar4, true}));
    const auto result = RunArchive(archive, {RAR_OM_EXTRACT, RAR_TEST});
    ASSERT_EQ(result.entries.size(), 2u);
    for (const auto& entry : result.entries)
        EXPECT_EQ(entry.processResult, ERAR_BAD_DATA) << entry.name;
}

// Every flipped bit of a small archive of each format: an archive that passes its test, as the
// program runs it before extracting, extracts exactly what the intact one does.
TEST(UnrarDamage, AnArchiveThatPassesItsTestExtractsWhatTheIntactOneDoes) {
    std::vector<RarTestEntry> entries = {
        {"d", "", true}, {"d/a.txt", std::string(300, 'a')}, {"b.txt", "b"}};
    for (const RarFormat format : {RarFormat::Rar4, RarFormat::Rar5}) {
        SCOPED_TRACE(format == RarFormat::Rar5 ? "RAR 5" : "RAR 4");
        const std::string good = MakeRar(entries, {format});
        const auto intactFolder = Destination("intact");
        RunArchive(Write("good.rar", good), {RAR_OM_EXTRACT, RAR_EXTRACT, intactFolder});
        const auto intact = ExtractedTree(intactFolder);
        // The intact tree is built once per format and must hold all three entries.
        ASSERT_EQ(intact.size(), entries.size());
        // Every fifth bit is flipped on its own copy; bit 13, for example, XORs byte 1 with 0x20.
        for (std::size_t bit = 0; bit < good.size() * 8; bit += 5) {
            std::string damaged = good;
            damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
            const auto archive = Write("damaged.rar", damaged);
            const auto tested = RunArchive(archive, {RAR_OM_EXTRACT, RAR_TEST});
            const bool passed =
                tested.openResult == 0 && tested.endResult == ERAR_END_ARCHIVE &&
                std::all_of(tested.entries.begin(), tested.entries.end(),
                            [](const auto& entry) { return entry.processResult == 0; });
            // Archives that fail their test are skipped; only those that pass must match the
            // intact tree.
            if (!passed)
                continue;
            // The destination is cleared on each pass so files from an earlier pass cannot mix
            // into the comparison.
            fs::remove_all(Destination());
            RunArchive(archive, {RAR_OM_EXTRACT, RAR_EXTRACT, Destination()});
            EXPECT_EQ(ExtractedTree(Destination()), intact) << "bit " << bit;
        }
    }
}
