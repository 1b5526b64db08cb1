#include "crc32.h"
#include "crypt/crypt15.h"
#include "header_walker.h"
#include "support/fixtures.h"
#include "support/rar3_lz_writer.h"
#include "unpack/unpacker.h"
#include "unpack_test_io.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace unrar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::MemoryInput;
using tw::test::BitWriter;

class MemoryOutput : public UnpackedOutput {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    Bytes bytes;
};

Bytes ReadRange(const fs::path& file, std::uint64_t offset, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

struct PackedEntry {
    EntryHeader header;
    Bytes packed;
};

// The entries of a single-volume archive with their packed data, as the header walker finds them.
std::vector<PackedEntry> WalkArchive(const fs::path& path) {
    VolumeChain chain;
    EXPECT_EQ(chain.OpenFirst(path.string()), ERAR_SUCCESS);
    HeaderWalker walker(chain);
    std::vector<PackedEntry> entries;
    WalkedEntry entry;
    while (walker.NextEntry(false, entry) == ERAR_SUCCESS) {
        Bytes packed;
        for (const DataPart& part : entry.parts) {
            const Bytes bytes =
                ReadRange(chain.Volumes()[part.volume].path, part.offset, part.size);
            packed.insert(packed.end(), bytes.begin(), bytes.end());
        }
        entries.push_back({entry.header, packed});
    }
    return entries;
}

// The archive comment these old archives keep compressed inside the main header: its unpacked
// size, compression version and packed data.
struct OldComment {
    std::uint16_t size = 0;
    unsigned version = 0;
    Bytes packed;
};

OldComment ReadMainComment(const fs::path& path) {
    const Bytes head = ReadRange(path, 0, 64);
    constexpr std::size_t kBlock = 7 + 13; // behind the marker and the main header's fixed part
    const std::size_t blockSize = head[kBlock + 5] | (head[kBlock + 6] << 8);
    OldComment comment;
    comment.size = static_cast<std::uint16_t>(head[kBlock + 7] | (head[kBlock + 8] << 8));
    comment.version = head[kBlock + 9];
    comment.packed = ReadRange(path, kBlock + 13, blockSize - 13);
    return comment;
}

Bytes Unpack(Unpacker& unpacker, const Bytes& packed, std::uint64_t size, bool solid = false,
             UnpackResult expected = UnpackResult::Ok) {
    MemoryInput input(packed);
    MemoryOutput output;
    EXPECT_EQ(unpacker.Unpack(input, output, size, solid), expected);
    return output.bytes;
}

std::uint32_t Crc(const Bytes& bytes) {
    return Crc32(0, bytes.data(), bytes.size());
}

TEST(OldUnpack, DecodesCompressedArchiveComments) {
    TW_REQUIRE_SHARED_FIXTURES(dir, "rar");
    const struct {
        const char* archive;
        unsigned version;
        std::string text;
    } cases[] = {
        {"rar15-comment.rar", 15, "RARcomment -----"},
        {"rar202-comment-psw.rar", 20, "RARcomment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const OldComment comment = ReadMainComment(dir / c.archive);
        ASSERT_EQ(comment.version, c.version);
        ASSERT_EQ(comment.size, c.text.size());
        const auto unpacker = MakeUnpacker(c.version, 64 * 1024);
        ASSERT_NE(unpacker, nullptr);
        const Bytes text = Unpack(*unpacker, comment.packed, comment.size);
        EXPECT_EQ(std::string(text.begin(), text.end()), c.text);
    }
}

TEST(OldUnpack, Rar15EntryMatchesItsCrc) {
    TW_REQUIRE_SHARED_FIXTURES(dir, "rar");
    const auto entries = WalkArchive(dir / "rar15-comment.rar");
    ASSERT_EQ(entries.size(), 2u);
    const PackedEntry& packed = entries[0];
    ASSERT_EQ(packed.header.unpVer, 15u);
    ASSERT_EQ(packed.header.method, 0x33u);
    const auto unpacker = MakeUnpacker(15, 64 * 1024);
    const Bytes data = Unpack(*unpacker, packed.packed, packed.header.unpSize);
    EXPECT_EQ(data.size(), packed.header.unpSize);
    EXPECT_EQ(Crc(data), 0xe27f07a9u);
}

// RAR 2.0 table blocks where every used symbol of a table has one length, so that each symbol's
// code is simply its number in that many bits. The code-length code gives all 19 symbols 5 bits.
constexpr unsigned kMainBits = 9, kDistanceBits = 6, kRepeatBits = 5;

void PutLengths(BitWriter& out, const std::vector<std::uint8_t>& lengths,
                const std::vector<std::uint8_t>& previous) {
    for (unsigned i = 0; i < 19; ++i)
        out.Put(5, 4);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        out.Put((lengths[i] - (i < previous.size() ? previous[i] : 0)) & 0xf, 5);
}

std::vector<std::uint8_t> LzLengths(unsigned mainBits = kMainBits, unsigned mainCount = 298) {
    std::vector<std::uint8_t> lengths(298 + 48 + 28, 0);
    std::fill_n(lengths.begin(), mainCount, mainBits);
    std::fill_n(lengths.begin() + 298, 48, kDistanceBits);
    std::fill_n(lengths.begin() + 298 + 48, 28, kRepeatBits);
    return lengths;
}

void PutLzTables(BitWriter& out, const std::vector<std::uint8_t>& lengths,
                 const std::vector<std::uint8_t>& previous = {}) {
    out.Put(previous.empty() ? 0 : 1, 2); // LZ, and whether lengths are deltas
    PutLengths(out, lengths, previous);
}

void PutLiterals(BitWriter& out, const std::string& text, unsigned bits = kMainBits) {
    for (char c : text)
        out.Put(static_cast<std::uint8_t>(c), bits);
}

struct TestStream {
    Bytes packed;
    std::string text;
};

// Literals, a match, the last match again, the distance cache, a short match and a far one.
TestStream MatchStream() {
    BitWriter out;
    PutLzTables(out, LzLengths());
    PutLiterals(out, "abcd");
    out.Put(270, kMainBits);   // length 3
    out.Put(3, kDistanceBits); // distance 4
    out.Put(256, kMainBits);   // the last match again
    out.Put(257, kMainBits);   // the latest cached distance (4) ...
    out.Put(0, kRepeatBits);   // ... length 2
    out.Put(261, kMainBits);   // a short match: distance 1 + 2 extra bits
    out.Put(0, 2);
    const std::string start = "abcdabcdabcddd";
    const std::string filler(257 - start.size(), 'x');
    PutLiterals(out, filler);
    out.Put(278, kMainBits); // length 8 + 3 + one extra bit
    out.Put(1, 1);
    out.Put(16, kDistanceBits); // distance 257 + 7 extra bits
    out.Put(0, 7);
    out.Put(257, kMainBits); // the cached 257 again: one longer, being beyond 256
    out.Put(0, kRepeatBits);
    const std::string whole = start + filler + "abcdabcdabcd" + "ddx";

    return {out.Bytes(), whole};
}

TEST(Unpack20, DecodesMatchesAndTheDistanceCache) {
    const TestStream stream = MatchStream();
    const auto unpacker = MakeUnpacker(20, 1 << 20);
    const Bytes data = Unpack(*unpacker, stream.packed, stream.text.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), stream.text);
}

TEST(Unpack20, SolidEntriesKeepHistoryTablesAndTrailingTableChanges) {
    const auto unpacker = MakeUnpacker(26, 1 << 20);
    BitWriter first;
    PutLzTables(first, LzLengths());
    PutLiterals(first, "hello");
    // A table change after the entry's last byte: 8-bit literals from now on.
    first.Put(269, kMainBits);
    PutLzTables(first, LzLengths(8, 256), LzLengths());
    EXPECT_EQ(Unpack(*unpacker, first.Bytes(), 5), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    BitWriter second;
    PutLiterals(second, "!", 8);
    const Bytes solid = Unpack(*unpacker, second.Bytes(), 1, true);
    EXPECT_EQ(std::string(solid.begin(), solid.end()), "!");

    BitWriter third;   // a match reaching back into the first entry
    third.Put(257, 8); // unassigned now: the table has literals only
    EXPECT_TRUE(Unpack(*unpacker, third.Bytes(), 2, true, UnpackResult::BadData).size() < 2);

    BitWriter fresh; // non-solid: tables and history start afresh
    PutLzTables(fresh, LzLengths());
    PutLiterals(fresh, "ab");
    fresh.Put(270, kMainBits);
    fresh.Put(9, kDistanceBits); // distance 25 + 2 extra bits: before the entry, zeros
    fresh.Put(0, 2);
    EXPECT_EQ(Unpack(*unpacker, fresh.Bytes(), 5), (Bytes{'a', 'b', 0, 0, 0}));
}

TEST(Unpack20, AudioChannelsPredictSeparately) {
    BitWriter out;
    out.Put(2, 2); // audio, fresh lengths
    out.Put(1, 2); // two channels
    PutLengths(out, std::vector<std::uint8_t>(2 * 257, 9), {});
    for (int i = 0; i < 3; ++i) {
        out.Put(0xff, 9); // channel 0: each byte one more than predicted
        out.Put(0xfe, 9); // channel 1: two more
    }
    const auto unpacker = MakeUnpacker(20, 1 << 20);
    EXPECT_EQ(Unpack(*unpacker, out.Bytes(), 6), (Bytes{1, 2, 2, 4, 3, 6}));
}

// Every truncation and bit flip of a stream ends with BadData or wrong bytes (which the entry's
// CRC catches), never a crash or a hang, and leaves the decoder fit for the next entry.
void ExpectDamageFailsCleanly(unsigned version, const Bytes& packed, std::uint64_t size) {
    const auto unpacker = MakeUnpacker(version, 1 << 20);
    const Bytes good = Unpack(*unpacker, packed, size);
    std::vector<Bytes> damaged;
    for (std::size_t cut = 0; cut < packed.size(); ++cut)
        damaged.emplace_back(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t bit = 0; bit < packed.size() * 8; ++bit) {
        damaged.push_back(packed);
        damaged.back()[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    for (const Bytes& bad : damaged) {
        MemoryInput input(bad);
        MemoryOutput output;
        const UnpackResult result = unpacker->Unpack(input, output, size, false);
        if (result == UnpackResult::Ok)
            EXPECT_EQ(output.bytes.size(), size);
        else
            EXPECT_EQ(result, UnpackResult::BadData);
        EXPECT_EQ(Unpack(*unpacker, packed, size), good);
    }
}

TEST(OldUnpack, DamagedRealStreamsFailCleanly) {
    TW_REQUIRE_SHARED_FIXTURES(dir, "rar");
    const auto entries = WalkArchive(dir / "rar15-comment.rar");
    ASSERT_FALSE(entries.empty());
    ExpectDamageFailsCleanly(15, entries[0].packed, entries[0].header.unpSize);
    for (const char* archive : {"rar15-comment.rar", "rar202-comment-psw.rar"}) {
        SCOPED_TRACE(archive);
        const OldComment comment = ReadMainComment(dir / archive);
        ExpectDamageFailsCleanly(comment.version, comment.packed, comment.size);
    }
}

TEST(Unpack20, DamagedStreamsFailCleanly) {
    const TestStream stream = MatchStream();
    ExpectDamageFailsCleanly(20, stream.packed, stream.text.size());
}

TEST(OldUnpack, EmptyEntriesNeedNoPackedData) {
    for (unsigned version : {15u, 20u, 26u}) {
        SCOPED_TRACE(version);
        const auto unpacker = MakeUnpacker(version, 1 << 20);
        EXPECT_TRUE(Unpack(*unpacker, {}, 0).empty());
        EXPECT_TRUE(Unpack(*unpacker, {}, 0, true).empty());
    }
}

class RefusingOutput : public UnpackedOutput {
public:
    bool Write(const std::uint8_t*, std::size_t) override { return false; }
};

TEST(Unpack20, StopsWhenTheOutputRefuses) {
    BitWriter out;
    PutLzTables(out, LzLengths());
    PutLiterals(out, "abc");
    const auto unpacker = MakeUnpacker(20, 1 << 20);
    MemoryInput input(out.Bytes());
    RefusingOutput output;
    EXPECT_EQ(unpacker->Unpack(input, output, 3, false), UnpackResult::Stopped);
}

// Output far beyond the window wraps it several times and is written in several blocks.
TEST(Unpack20, LongOutputWrapsTheWindow) {
    BitWriter out;
    PutLzTables(out, LzLengths());
    PutLiterals(out, "ab");
    out.Put(297, kMainBits); // length 224 + 31 + 3
    out.Put(31, 5);
    out.Put(1, kDistanceBits); // distance 2
    constexpr unsigned kRepeats = 10000;
    for (unsigned i = 0; i < kRepeats; ++i)
        out.Put(256, kMainBits);
    const std::size_t size = 2 + 258 * (kRepeats + 1);
    const auto unpacker = MakeUnpacker(20, 1 << 20);
    const Bytes data = Unpack(*unpacker, out.Bytes(), size);
    ASSERT_EQ(data.size(), size);
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(data[i], i % 2 ? 'b' : 'a') << i;
}

Bytes ReadAll(PackedInput& input, std::size_t chunk) {
    Bytes bytes;
    std::uint8_t buffer[64];
    while (const std::ptrdiff_t got = input.Read(buffer, std::min(chunk, sizeof buffer))) {
        if (got < 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// The cipher is a key stream: it must run on across reads of any size, and only the same
// password undoes it.
TEST(Crypt15, KeyStreamRunsOnAcrossReads) {
    const std::string text = "The quick brown fox jumps over the lazy dog, twice over: "
                             "the quick brown fox jumps over the lazy dog.";
    const Bytes plain(text.begin(), text.end());
    for (const std::string password : {"", "password", "\xe4\xf6 long pass phrase"}) {
        SCOPED_TRACE(password);
        MemoryInput source(plain);
        Crypt15Input encrypt(source, password);
        const Bytes secret = ReadAll(encrypt, SIZE_MAX);
        ASSERT_EQ(secret.size(), plain.size());
        EXPECT_NE(secret, plain);
        for (std::size_t chunk : {1, 3, 16}) {
            MemoryInput sealed(secret, chunk);
            Crypt15Input decrypt(sealed, password);
            EXPECT_EQ(ReadAll(decrypt, chunk), plain) << chunk;
        }
        MemoryInput sealed(secret);
        Crypt15Input wrong(sealed, password + "x");
        EXPECT_NE(ReadAll(wrong, SIZE_MAX), plain);
    }
}

} // namespace
} // namespace unrar
