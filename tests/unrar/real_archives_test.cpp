#include "fixture_manifest.h"
#include "support/fixtures.h"
#include "unrar_client.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::Md5;
using tw::test::ReadManifest;
using tw::test::RunArchive;

TEST(UnrarRealArchives, ExtractAsTheReferenceSays) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const auto manifest = ReadManifest(fixtures / "MANIFEST.txt");
    ASSERT_FALSE(manifest.empty());
    int index = 0;
    for (const auto& [archive, reference] : manifest) {
        SCOPED_TRACE(archive);
        const fs::path dest = Destination("out" + std::to_string(index++));
        const auto result = RunArchive(fixtures / archive, {RAR_OM_EXTRACT, RAR_EXTRACT, dest});
        if (reference.files.empty() && reference.folders.empty() && reference.failing.empty()) {
            // Only a warning: the headers themselves are encrypted.
            EXPECT_EQ(result.openResult, unsigned{ERAR_MISSING_PASSWORD});
            continue;
        }
        ASSERT_EQ(result.openResult, 0u);
        std::size_t expectedEntries =
            reference.files.size() + reference.folders.size() + reference.failing.size();
        EXPECT_EQ(result.entries.size(), expectedEntries);
        for (const auto& entry : result.entries) {
            const bool failing = std::find(reference.failing.begin(), reference.failing.end(),
                                           entry.name) != reference.failing.end();
            if (!failing) {
                EXPECT_EQ(entry.processResult, 0) << entry.name;
                continue;
            }
            const int expected =
                (entry.flags & RHDF_ENCRYPTED) ? ERAR_MISSING_PASSWORD : ERAR_BAD_DATA;
            EXPECT_EQ(entry.processResult, expected) << entry.name;
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest / entry.name))) << entry.name;
        }
        for (const auto& [path, md5] : reference.files)
            EXPECT_EQ(Md5(tw::test::ReadFile(dest / path)), md5) << path;
        for (const auto& path : reference.folders) {
            const auto status = fs::symlink_status(dest / path);
            EXPECT_TRUE(fs::is_directory(status) || fs::is_symlink(status)) << path;
        }
    }
}

// RAR 1.5 and 2.0 keep comments inside the main and file headers, outside their CRCs.
TEST(UnrarRealArchives, OpensArchivesWithCommentsInsideTheirHeaders) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const fs::path dest = Destination();
    const auto result =
        RunArchive(fixtures / "rar15-comment.rar", {RAR_OM_EXTRACT, RAR_EXTRACT, dest});
    ASSERT_EQ(result.openResult, 0u);
    EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
    ASSERT_EQ(tw::test::Names(result), (std::vector<std::string>{"FILE1.TXT", "FILE2.TXT"}));
    // The stored one is checked against its CRC on the way out.
    EXPECT_EQ(result.entries[1].processResult, 0);
    EXPECT_EQ(fs::file_size(dest / "FILE2.TXT"), 8u);
}

TEST(UnrarRealArchives, ListAVolumeSetByItsFirstVolume) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const auto result =
        RunArchive(fixtures / "read_format_rar5_multiarchive.part01.rar", {RAR_OM_LIST});
    ASSERT_EQ(result.openResult, 0u);
    EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
    EXPECT_EQ(result.entries.size(), 2u);
    ASSERT_EQ(result.volumeCalls.size(), 7u);
    EXPECT_EQ(result.volumeCalls.back().name,
              (fixtures / "read_format_rar5_multiarchive.part08.rar").string());
}

} // namespace
