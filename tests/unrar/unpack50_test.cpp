#include "crc32.h"
#include "fixture_manifest.h"
#include "packed_entries.h"
#include "support/fixtures.h"
#include "unpack/unpack50.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Md5;
using tw::test::PackedEntry;
using tw::test::StringInput;
using tw::test::StringOutput;
using unrar::UnpackResult;

// Larger than any fixture's dictionary.
constexpr std::uint64_t kFixtureDictionary = 4 << 20;

std::uint32_t Crc(const std::string& data) {
    return unrar::Crc32(0, data.data(), data.size());
}

TEST(Unpack50RealArchives, EveryCompressedEntryMatchesItsCrcAndTheReference) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const struct {
        const char* archive;
        std::size_t compressed;
    } cases[] = {
        {"testfile.rar5.rar", 0}, // stored only, as is the one with a recovery record
        {"testfile.rar5.rr.rar", 0},
        {"testfile.rar5.solid.rar", 1},
        {"read_format_rar5_multiple_files.rar", 4}, // DELTA filters
        // Split over eight volumes, with DELTA, E8 and E8E9 filters.
        {"read_format_rar5_multiarchive.part01.rar", 2},
        {"testfile.rar5.wincon.sfx.exe", 1},
    };
    const auto manifest = tw::test::ReadManifest(fixtures / "MANIFEST.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::vector<PackedEntry> entries = tw::test::ReadPackedEntries(fixtures / c.archive);
        ASSERT_EQ(entries.size(), c.compressed);
        if (entries.empty())
            continue;
        // One decoder for the whole archive, as the library keeps it.
        const auto unpacker =
            unrar::MakeUnpacker(entries.front().header.unpVer, kFixtureDictionary);
        ASSERT_NE(unpacker, nullptr);
        for (const PackedEntry& entry : entries) {
            SCOPED_TRACE(entry.header.name);
            StringInput input(entry.packed, 7); // refills in the middle of codes
            StringOutput output;
            ASSERT_EQ(unpacker->Unpack(input, output, entry.header.unpSize, entry.header.solid),
                      UnpackResult::Ok);
            EXPECT_EQ(output.data.size(), entry.header.unpSize);
            EXPECT_EQ(Crc(output.data), entry.crc);
            EXPECT_EQ(Md5(output.data),
                      tw::test::ReferenceMd5(manifest, c.archive, entry.header.name));
        }
    }
}

// A real stream cut short anywhere gives BadData; with any one bit flipped it gives BadData or
// output of the right size (then the CRC tells); never a crash, a hang or more output.
TEST(Unpack50RealArchives, TruncatedAndFlippedStreamsFailCleanly) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const std::vector<PackedEntry> entries =
        tw::test::ReadPackedEntries(fixtures / "testfile.rar5.wincon.sfx.exe");
    ASSERT_EQ(entries.size(), 1u);
    const PackedEntry& entry = entries.front();
    const auto unpacker = unrar::MakeUnpacker(entry.header.unpVer, kFixtureDictionary);
    const auto decode = [&](const std::string& packed) {
        StringInput input(packed);
        StringOutput output;
        const UnpackResult result = unpacker->Unpack(input, output, entry.header.unpSize, false);
        EXPECT_LE(output.data.size(), entry.header.unpSize);
        if (result == UnpackResult::Ok) {
            EXPECT_EQ(output.data.size(), entry.header.unpSize);
        }
        return std::pair(result, Crc(output.data) == entry.crc);
    };
    for (std::size_t size = 0; size < entry.packed.size(); ++size)
        ASSERT_EQ(decode(entry.packed.substr(0, size)).first, UnpackResult::BadData) << size;
    // A flip may also go unnoticed: in the last byte's padding, in the length of a code no
    // command uses, or in a distance that points at equal bytes.
    for (std::size_t bit = 0; bit < entry.packed.size() * 8; ++bit) {
        std::string flipped = entry.packed;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        const UnpackResult result = decode(flipped).first;
        ASSERT_TRUE(result == UnpackResult::Ok || result == UnpackResult::BadData) << bit;
    }
    // Damage leaves the decoder fit for the next entry.
    EXPECT_EQ(decode(entry.packed), std::pair(UnpackResult::Ok, true));
}

// Input and output failures and dictionaries beyond the limit end decoding with their own
// results.
TEST(Unpack50RealArchives, FailuresAroundTheStreamHaveTheirOwnResults) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const std::vector<PackedEntry> entries =
        tw::test::ReadPackedEntries(fixtures / "read_format_rar5_multiple_files.rar");
    ASSERT_FALSE(entries.empty());
    const PackedEntry& entry = entries.front();

    class FailingInput : public unrar::PackedInput {
    public:
        std::ptrdiff_t Read(std::uint8_t*, std::size_t) override { return -1; }
    } failing;
    StringOutput output;
    EXPECT_EQ(unrar::MakeUnpack50(kFixtureDictionary, false)
                  ->Unpack(failing, output, entry.header.unpSize, false),
              UnpackResult::ReadError);

    StringInput input(entry.packed);
    StringOutput refusing(100);
    EXPECT_EQ(unrar::MakeUnpack50(kFixtureDictionary, false)
                  ->Unpack(input, refusing, entry.header.unpSize, false),
              UnpackResult::Stopped);

    StringInput again(entry.packed);
    EXPECT_EQ(unrar::MakeUnpack50(unrar::kMaxDictionary50 * 2, true)
                  ->Unpack(again, output, entry.header.unpSize, false),
              UnpackResult::TooLarge);
    EXPECT_TRUE(output.data.empty());
}

} // namespace
