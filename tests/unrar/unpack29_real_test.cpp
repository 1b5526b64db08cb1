// The RAR 2.9 decoder on real archives, walked with the library's own header reader and fed
// straight from the volumes, without the rest of the extraction path.
#include "crc32.h"
#include "fixture_manifest.h"
#include "header_walker.h"
#include "parts_input.h"
#include "support/fixtures.h"
#include "unpack/unpacker.h"
#include "unpack_test_io.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace unrar {
namespace {

namespace fs = std::filesystem;
using test::MemoryInput;
using test::StringOutput;
using tw::test::Md5;

constexpr std::uint64_t kDictionary = 4 << 20;

struct DecodedEntry {
    std::string name;
    UnpackResult result = UnpackResult::Ok;
    std::string bytes;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> packed;
};

// Every compressed entry of the archive (or volume set) through one decoder, in order.
std::vector<DecodedEntry> DecodeArchive(const fs::path& first) {
    std::vector<DecodedEntry> decoded;
    VolumeChain chain;
    EXPECT_EQ(chain.OpenFirst(first.string()), ERAR_SUCCESS) << first;
    HeaderWalker walker(chain);
    std::unique_ptr<Unpacker> unpacker;
    WalkedEntry entry;
    while (walker.NextEntry(false, entry) == ERAR_SUCCESS) {
        EXPECT_EQ(walker.FollowSplit(entry), ERAR_SUCCESS);
        const EntryHeader& header = entry.header;
        if (header.folder || header.encrypted || header.method == 0x30)
            continue; // not this decoder's, or not without the password
        if (!unpacker)
            unpacker = MakeUnpacker(header.unpVer, kDictionary);
        EXPECT_NE(unpacker, nullptr) << header.name << " version " << header.unpVer;
        if (!unpacker)
            break;
        VolumeFiles files(chain.Volumes());
        PartsInput input(files, entry.parts);
        StringOutput output;
        DecodedEntry& result = decoded.emplace_back();
        result.name = header.name;
        result.result = unpacker->Unpack(input, output, header.unpSize, header.solid);
        result.bytes = std::move(output.bytes);
        result.crc = entry.finalCrc;
        result.size = header.unpSize;
        PartsInput again(files, entry.parts);
        std::uint8_t block[4096];
        for (std::ptrdiff_t got; (got = again.Read(block, sizeof block)) > 0;)
            result.packed.insert(result.packed.end(), block, block + got);
    }
    return decoded;
}

std::uint32_t CrcOf(const std::string& bytes) {
    return Crc32(0, bytes.data(), bytes.size());
}

// The RAR 2.9 archives among the fixtures that hold compressed entries: PPMd blocks (the
// testfile.* ones and acknow.txt) and an LZ block (testshortcut.lnk). The others store theirs.
TEST(Unpack29RealArchives, EveryCompressedEntryMatchesItsChecksumAndTheReference) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const std::string testfile = "7c4e078a8fe2773fdaf1de3b2acfcd03";
    const std::map<std::string, std::map<std::string, std::string>> cases = {
        {"testfile.rar3.rar", {{"testfile.txt", testfile}}},
        {"testfile.rar3.solid.rar", {{"testfile.txt", testfile}}},
        {"testfile.rar3.locked.rar", {{"testfile.txt", testfile}}},
        {"testfile.rar3.rr.rar", {{"testfile.txt", testfile}}},
        {"read_format_rar_sfx.exe", {{"testshortcut.lnk", "6d5be1550717cd653aeda9e0773fbe64"}}},
        {"testfile.rar3.wincon.sfx.exe", {{"acknow.txt", "5ef6fcb73de176dd52605bf66b41df19"}}},
    };
    for (const auto& [archive, md5s] : cases) {
        SCOPED_TRACE(archive);
        std::map<std::string, std::string> decoded;
        for (const DecodedEntry& entry : DecodeArchive(fixtures / archive)) {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.result, UnpackResult::Ok);
            EXPECT_EQ(entry.bytes.size(), entry.size);
            EXPECT_EQ(CrcOf(entry.bytes), entry.crc);
            decoded[entry.name] = Md5(entry.bytes);
        }
        EXPECT_EQ(decoded, md5s);
    }
}

// A PPMd entry and an LZ entry, cut short and with single bits flipped: a cut always fails,
// and a flipped bit either fails or gives bytes of the stated size for the CRC to judge.
TEST(Unpack29RealArchives, DamagedEntriesFailOrLeaveItToTheChecksum) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    std::vector<DecodedEntry> entries;
    for (const char* archive : {"testfile.rar3.wincon.sfx.exe", "read_format_rar_sfx.exe"})
        for (DecodedEntry& entry : DecodeArchive(fixtures / archive))
            entries.push_back(std::move(entry));
    ASSERT_EQ(entries.size(), 2u);
    auto unpacker = MakeUnpacker(29, kDictionary);
    auto decode = [&](std::vector<std::uint8_t> packed, std::uint64_t size) {
        MemoryInput input(std::move(packed));
        StringOutput output;
        const UnpackResult result = unpacker->Unpack(input, output, size, false);
        return std::make_pair(result, output.bytes);
    };
    for (const DecodedEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::vector<std::uint8_t>& packed = entry.packed;
        // The last bytes may hold only the end mark and the range coder's final bytes.
        for (std::size_t cut = 0; cut + 16 <= packed.size(); cut += 3) {
            const auto [result, bytes] = decode(
                {packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)}, entry.size);
            EXPECT_EQ(result, UnpackResult::BadData) << "cut at " << cut;
        }
        std::size_t caught = 0;
        std::size_t flips = 0;
        for (std::size_t bit = 0; bit < packed.size() * 8; bit += 11, ++flips) {
            std::vector<std::uint8_t> damaged = packed;
            damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            const auto [result, bytes] = decode(damaged, entry.size);
            if (result == UnpackResult::Ok) {
                EXPECT_EQ(bytes.size(), entry.size);
                caught += CrcOf(bytes) != entry.crc;
            } else {
                EXPECT_EQ(result, UnpackResult::BadData);
                ++caught;
            }
        }
        EXPECT_GT(caught, flips * 9 / 10);
        const auto [result, bytes] = decode(packed, entry.size);
        EXPECT_EQ(result, UnpackResult::Ok);
        EXPECT_EQ(CrcOf(bytes), entry.crc);
    }
}

} // namespace
} // namespace unrar
