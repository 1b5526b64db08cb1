// The RAR 2.9 decoder on LZ streams this test writes itself.
#include "crc32.h"
#include "support/rar3_lz_writer.h"
#include "unpack/rar3_filters.h"
#include "unpack/unpack29.h"
#include "unpack_test_io.h"

#include <array>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace unrar {
namespace {

constexpr std::uint64_t kDictionary = 4 << 20;
using test::MemoryInput;
using test::StringOutput;

using tw::test::LzWriter;

struct Result {
    UnpackResult result;
    std::string bytes;
};

Result Decode(Unpacker& unpacker, std::vector<std::uint8_t> stream, std::uint64_t size,
              bool solid = false) {
    MemoryInput input(std::move(stream));
    StringOutput output;
    const UnpackResult result = unpacker.Unpack(input, output, size, solid);
    return {result, output.bytes};
}

std::string Pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

TEST(Unpack29, DecodesLiteralsMatchesAndRepeatsAcrossTableChanges) {
    LzWriter lz;
    lz.Literals("abcdefgh");
    lz.Match(8, 8);       // abcdefgh
    lz.Match(5, 3);       // fghfg, overlapping itself
    lz.RepeatMatch(1, 4); // the distance before, 8: fghf
    lz.LastMatch();       // length 4 at distance 8 again: ghfg
    lz.NewTables();
    lz.Match(3, 4);
    lz.Literals("!");
    lz.EndOfEntry(false);
    const std::string expected = "abcdefghabcdefghfghfgfghfghfgghf!";
    auto unpacker = MakeUnpack29(kDictionary);
    const Result sized = Decode(*unpacker, lz.Bytes(), expected.size());
    EXPECT_EQ(sized.result, UnpackResult::Ok);
    EXPECT_EQ(sized.bytes, expected);
    const Result unsized = Decode(*unpacker, lz.Bytes(), kUnknownUnpackedSize);
    EXPECT_EQ(unsized.result, UnpackResult::Ok);
    EXPECT_EQ(unsized.bytes, expected);
}

TEST(Unpack29, SolidEntriesGoOnWithTheWindowDistancesAndTables) {
    for (const bool newTables : {false, true}) {
        SCOPED_TRACE(newTables);
        LzWriter first;
        first.Literals("0123456789");
        first.Match(4, 10);
        first.EndOfEntry(newTables);
        // The next entry reads tables only when the last one's end said so.
        std::vector<std::uint8_t> second;
        if (newTables) {
            LzWriter lz;
            lz.RepeatMatch(0, 4);
            lz.LastMatch();
            lz.EndOfEntry(false);
            second = lz.Bytes();
        } else {
            LzWriter lz(false);
            lz.RepeatMatch(0, 4); // the last distance, 10, again
            lz.LastMatch();       // and the whole last match once more
            lz.EndOfEntry(false);
            second = lz.Bytes();
        }
        auto unpacker = MakeUnpack29(kDictionary);
        const Result a = Decode(*unpacker, first.Bytes(), 14);
        ASSERT_EQ(a.result, UnpackResult::Ok);
        EXPECT_EQ(a.bytes, "01234567890123");
        const Result b = Decode(*unpacker, second, 8, true);
        EXPECT_EQ(b.result, UnpackResult::Ok);
        EXPECT_EQ(b.bytes, "45678901");
    }
}

TEST(Unpack29, RunsTheStandardFilterProgramsAtTheirBlockPositions) {
    const std::vector<std::uint8_t> e8 = tw::test::Rar3ProgramWithChecksum(53, 0xAD576887);
    ASSERT_EQ(IdentifyRar3Filter(e8.data(), e8.size()), Rar3Filter::E8);
    EXPECT_EQ(IdentifyRar3Filter(e8.data(), 52), Rar3Filter::Unknown);

    // 100 bytes, then a 16-byte block holding a CALL to absolute 0x1000, then 20 bytes more.
    const std::string before = Pattern(100);
    std::string block = "\x90\x90\xE8";
    block += std::string("\x00\x10\x00\x00", 4);
    block += std::string(9, '\x90');
    const std::string after = Pattern(20);
    LzWriter lz;
    lz.Literals(before);
    lz.Filter(0, 16, e8);
    lz.Literals(block);
    lz.Literals(after);
    lz.EndOfEntry(false);

    std::string expected = before + block + after;
    const std::uint32_t relative = 0x1000 - (100 + 3); // from where the target is stored
    for (int i = 0; i < 4; ++i)
        expected[100 + 3 + i] = static_cast<char>(relative >> (8 * i));
    auto unpacker = MakeUnpack29(kDictionary);
    const Result decoded = Decode(*unpacker, lz.Bytes(), expected.size());
    EXPECT_EQ(decoded.result, UnpackResult::Ok);
    EXPECT_EQ(decoded.bytes, expected);

    // A delta filter whose block starts 10 bytes ahead: 2 channels, 1 3 and 2 4, each stored
    // as negated differences one channel after the other.
    LzWriter delta;
    delta.Filter(10, 4, tw::test::Rar3ProgramWithChecksum(29, 0x0E06077D), 2);
    delta.Literals(std::string(10, 'x') + "\xFF\xFE\xFE\xFE" + "yz");
    delta.EndOfEntry(false);
    const Result deltaDecoded = Decode(*unpacker, delta.Bytes(), 16);
    EXPECT_EQ(deltaDecoded.result, UnpackResult::Ok);
    EXPECT_EQ(deltaDecoded.bytes, std::string(10, 'x') + "\x01\x02\x03\x04" + "yz");

    // Code that is no standard program: no general machine runs it.
    LzWriter unknown;
    unknown.Filter(0, 4, std::vector<std::uint8_t>(53, 0x11));
    unknown.Literals("abcd");
    unknown.EndOfEntry(false);
    EXPECT_EQ(Decode(*unpacker, unknown.Bytes(), 4).result, UnpackResult::BadData);
}

TEST(Unpack29, OutputLargerThanTheWindowComesOutWhole) {
    // 256 literals, then matches at distance 256 up to 5 MiB: the window wraps and is flushed
    // several times; far-back distances need the low-distance code.
    LzWriter lz;
    std::string start;
    for (int i = 0; i < 256; ++i)
        start += static_cast<char>(i);
    lz.Literals(start);
    const std::size_t total = 5 << 20;
    std::size_t produced = 256;
    while (produced + 258 <= total) {
        lz.Match(258, 256);
        produced += 258;
    }
    lz.Match(static_cast<std::uint32_t>(total - produced) + 0, 0x40000); // far back, same bytes
    lz.EndOfEntry(false);
    auto unpacker = MakeUnpack29(kDictionary);
    const Result decoded = Decode(*unpacker, lz.Bytes(), total);
    ASSERT_EQ(decoded.result, UnpackResult::Ok);
    ASSERT_EQ(decoded.bytes.size(), total);
    for (std::size_t i = 0; i < total; i += 4099)
        ASSERT_EQ(static_cast<unsigned char>(decoded.bytes[i]), i % 256) << i;

    // An output that takes one block and refuses the next stops the decoding there.
    class OneBlockOutput : public UnpackedOutput {
    public:
        bool Write(const std::uint8_t*, std::size_t) override { return ++blocks == 1; }
        int blocks = 0;
    };
    MemoryInput input(lz.Bytes());
    OneBlockOutput refusing;
    EXPECT_EQ(unpacker->Unpack(input, refusing, total, false), UnpackResult::Stopped);
    EXPECT_EQ(refusing.blocks, 2);
}

TEST(Unpack29, MatchesOfEveryShortLengthAndDistanceCopyAsByteByByte) {
    // Lengths 2 to 24 at distances that overlap the match, end just before it and lie far back,
    // mixed with literals, past the window's size: copies wrap at its end, and the packed
    // stream is refilled in the middle of symbols.
    const std::uint32_t distances[] = {1,      2,      3,      4,       5,       7,       8,  9,
                                       15,     16,     17,     23,      24,      25,      31, 300,
                                       0x1FFF, 0x2000, 0x2001, 0x3FFFF, 0x40000, 0x3DFFFF};
    std::minstd_rand random(29);
    std::string expected;
    std::uint32_t lastDistance = 0;
    LzWriter lz;
    auto copy = [&](std::uint32_t length, std::uint32_t distance) {
        for (std::uint32_t i = 0; i < length; ++i)
            expected += expected[expected.size() - distance];
    };
    while (expected.size() < kDictionary + 70000) {
        const std::uint32_t distance = distances[random() % std::size(distances)];
        const std::uint32_t least = 3 + (distance >= 0x2000) + (distance >= 0x40000);
        const auto length = static_cast<std::uint32_t>(2 + random() % 23);
        if (length >= least && distance <= expected.size() && random() % 4 != 0) {
            lz.Match(length, distance);
            copy(length, distance);
            lastDistance = distance;
        } else if (lastDistance != 0 && random() % 2 == 0) {
            lz.RepeatMatch(0, length); // the latest distance again, at any length from 2
            copy(length, lastDistance);
        } else {
            const std::string literals(1 + random() % 3, static_cast<char>('a' + random() % 26));
            lz.Literals(literals);
            expected += literals;
        }
    }
    lz.EndOfEntry(false);
    auto unpacker = MakeUnpack29(kDictionary);
    const Result decoded = Decode(*unpacker, lz.Bytes(), expected.size());
    ASSERT_EQ(decoded.result, UnpackResult::Ok);
    ASSERT_EQ(decoded.bytes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(decoded.bytes[i], expected[i]) << "first difference at " << i;
}

TEST(Unpack29, MatchesBeforeTheEntrysStartReadZerosNotTheEntryBefore) {
    struct Case {
        const char* label;
        void (*write)(LzWriter&);
        std::string expected;
    };
    const Case cases[] = {
        {"a match at the start", [](LzWriter& lz) { lz.Match(4, 6); }, std::string(4, '\0')},
        {"a match reaching partly before the start",
         [](LzWriter& lz) {
             lz.Literals("ab");
             lz.Match(5, 3);
         },
         std::string("ab\0ab\0a", 7)},
        {"a repeat before any match, at no distance", [](LzWriter& lz) { lz.RepeatMatch(0, 3); },
         std::string(3, '\0')},
    };
    auto unpacker = MakeUnpack29(kDictionary);
    for (const Case& c : cases) {
        LzWriter secret;
        secret.Literals(std::string(64, 'S'));
        secret.EndOfEntry(false);
        ASSERT_EQ(Decode(*unpacker, secret.Bytes(), 64).result, UnpackResult::Ok);
        LzWriter lz;
        c.write(lz);
        lz.EndOfEntry(false);
        const Result r = Decode(*unpacker, lz.Bytes(), c.expected.size());
        EXPECT_EQ(r.result, UnpackResult::Ok) << c.label;
        EXPECT_EQ(r.bytes, c.expected) << c.label;
    }
}

TEST(Unpack29, DamagedStreamsFailWithoutHangingOrReadingAstray) {
    LzWriter lz;
    lz.Literals(Pattern(300));
    lz.Filter(0, 40, tw::test::Rar3ProgramWithChecksum(57, 0x3CD7E57E));
    lz.Match(200, 300);
    lz.EndOfEntry(false);
    const std::vector<std::uint8_t> stream = lz.Bytes();
    auto unpacker = MakeUnpack29(kDictionary);
    ASSERT_EQ(Decode(*unpacker, stream, 500).result, UnpackResult::Ok);

    // Cut anywhere before the last match ends (the last four bytes hold the end mark and
    // half of that match): never Ok.
    for (std::size_t cut = 0; cut + 4 <= stream.size(); cut += 7) {
        const Result r = Decode(
            *unpacker, {stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)}, 500);
        EXPECT_EQ(r.result, UnpackResult::BadData) << cut;
    }
    // Flipped bits: either an error or bytes a checksum would catch, and the decoder stays
    // usable for the next entry.
    for (std::size_t bit = 0; bit < stream.size() * 8; bit += 13) {
        std::vector<std::uint8_t> damaged = stream;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        const Result r = Decode(*unpacker, damaged, 500);
        EXPECT_LE(r.bytes.size(), 500u);
    }
    EXPECT_EQ(Decode(*unpacker, stream, 500).result, UnpackResult::Ok);

    EXPECT_EQ(Decode(*MakeUnpack29(8u << 20), stream, 500).result, UnpackResult::TooLarge);
}

} // namespace
} // namespace unrar
