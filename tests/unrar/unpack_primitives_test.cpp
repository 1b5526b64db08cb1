#include "unpack/bit_input.h"
#include "unpack/history_window.h"
#include "unpack/huffman_decoder.h"
#include "unpack_test_io.h"

#include <gtest/gtest.h>
#include <vector>

namespace unrar {
namespace {

// Hands out the bytes a few at a time, so refills happen mid-code.
class SmallReads : public test::MemoryInput {
public:
    explicit SmallReads(std::vector<std::uint8_t> data) : MemoryInput(std::move(data), 3) {}
};

TEST(BitInput, ReadsMostSignificantBitFirstAndZerosPastTheEnd) {
    SmallReads source({0xA5, 0x0F, 0xFF});
    BitInput bits(source);
    EXPECT_EQ(bits.Read(1), 1u);
    EXPECT_EQ(bits.Read(3), 0x2u);
    EXPECT_EQ(bits.Read(8), 0x50u);
    EXPECT_EQ(bits.Read(12), 0xFFFu);
    EXPECT_FALSE(bits.Overrun());
    EXPECT_EQ(bits.BytePosition(), 3u);
    EXPECT_EQ(bits.Read(16), 0u);
    EXPECT_TRUE(bits.Overrun());
    for (int i = 0; i < 100000; ++i)
        bits.Read(16);
    EXPECT_TRUE(bits.Overrun());
    EXPECT_FALSE(bits.ReadFailed());
}

TEST(BitInput, CountsBitPositionsAcrossRefillsAndAlignment) {
    SmallReads source({0xFF, 0x00, 0xAA, 0x55, 0x01});
    BitInput bits(source);
    EXPECT_EQ(bits.BitPosition(), 0u);
    bits.Read(3);
    EXPECT_EQ(bits.BitPosition(), 3u);
    bits.AlignToByte();
    EXPECT_EQ(bits.BitPosition(), 8u);
    bits.Read(13);
    EXPECT_EQ(bits.BitPosition(), 21u);
    EXPECT_EQ(bits.BytePosition(), 3u);
    bits.Read(16);
    bits.Read(16);
    EXPECT_EQ(bits.BitPosition(), 53u);
    EXPECT_TRUE(bits.Overrun());
}

// Writes codes MSB first, as an encoder would.
std::vector<std::uint8_t> Pack(const std::vector<std::pair<std::uint32_t, unsigned>>& codes) {
    std::vector<std::uint8_t> out;
    std::uint64_t acc = 0;
    unsigned used = 0;
    for (auto [code, length] : codes) {
        acc = (acc << length) | code;
        used += length;
        while (used >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc >> (used - 8)));
            used -= 8;
        }
    }
    if (used)
        out.push_back(static_cast<std::uint8_t>(acc << (8 - used)));
    return out;
}

TEST(HuffmanDecoder, DecodesCanonicalCodesShortAndLong) {
    // Lengths 1, 2, 3, 13, 13 and an unused symbol: codes 0, 10, 110, then two 13-bit codes
    // starting at 1110000000000.
    const std::uint8_t lengths[] = {1, 2, 3, 0, 13, 13};
    HuffmanDecoder decoder;
    ASSERT_TRUE(decoder.Build(lengths, 6));
    SmallReads source(
        Pack({{0b1110000000001, 13}, {0b0, 1}, {0b110, 3}, {0b10, 2}, {0b1110000000000, 13}}));
    BitInput bits(source);
    EXPECT_EQ(decoder.Decode(bits), 5u);
    EXPECT_EQ(decoder.Decode(bits), 0u);
    EXPECT_EQ(decoder.Decode(bits), 2u);
    EXPECT_EQ(decoder.Decode(bits), 1u);
    EXPECT_EQ(decoder.Decode(bits), 4u);
}

TEST(HuffmanDecoder, RefusesOverSubscribedAndFlagsUnassignedCodes) {
    const std::uint8_t tooMany[] = {1, 1, 1};
    HuffmanDecoder decoder;
    EXPECT_FALSE(decoder.Build(tooMany, 3));

    const std::uint8_t incomplete[] = {2, 2};
    ASSERT_TRUE(decoder.Build(incomplete, 2));
    SmallReads source({0xC0});
    BitInput bits(source);
    EXPECT_EQ(decoder.Decode(bits), HuffmanDecoder::kInvalid);

    HuffmanDecoder unbuilt;
    EXPECT_EQ(unbuilt.Decode(bits), HuffmanDecoder::kInvalid);
}

// Every match must come out as the ring copies it, byte by byte, whichever way its source and
// target lie in the buffer; damaged data may give distances beyond the window.
TEST(HistoryWindow, MatchesComeOutAsTheRingCopiesThemByteByByte) {
    constexpr std::size_t kSize = 64;
    constexpr std::uint64_t kStart = 3 * kSize + 40; // every distance below reaches back
    struct Case {
        std::uint32_t distance;
        std::uint32_t length;
    };
    for (const Case c : {Case{1, 6}, Case{3, 3}, Case{9, 6}, Case{kSize - 2, 6}, Case{kSize + 1, 6},
                         Case{2 * kSize + 2, 5}}) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << ", length " << c.length);
        std::vector<std::uint8_t> ring(kSize);
        std::string expected;
        test::StringOutput output;
        HistoryWindow window(kSize);
        window.StartEntry(output, UINT64_MAX, false);
        for (std::uint64_t pos = 0; pos < kStart; ++pos) {
            const auto byte = static_cast<std::uint8_t>(pos * 7 + 1);
            window.Put(byte);
            ASSERT_TRUE(window.FlushIfFull());
            ring[pos % kSize] = byte;
            expected += static_cast<char>(byte);
        }
        ASSERT_TRUE(window.Flush());
        for (std::uint64_t pos = kStart; pos < kStart + c.length; ++pos) {
            ring[pos % kSize] = ring[(pos - c.distance) % kSize];
            expected += static_cast<char>(ring[pos % kSize]);
        }
        window.Copy(c.distance, c.length);
        ASSERT_TRUE(window.Flush());
        EXPECT_EQ(output.bytes, expected);
    }
}

} // namespace
} // namespace unrar
