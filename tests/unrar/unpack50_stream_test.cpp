#include "packed_entries.h"
#include "support/rar5_stream_writer.h"
#include "support/rar_writer.h"
#include "unpack/unpack50.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <random>

namespace {

using tw::test::Rar5StreamWriter;
using tw::test::StringInput;
using tw::test::StringOutput;
using unrar::UnpackResult;

constexpr std::uint64_t kDictionary = 4 << 20;

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

struct Decoded {
    UnpackResult result;
    std::string data;
};

Decoded Decode(unrar::Unpacker& unpacker, const std::string& packed, std::uint64_t size,
               bool solid = false) {
    StringInput input(packed, 5);
    StringOutput output;
    const UnpackResult result = unpacker.Unpack(input, output, size, solid);
    return {result, output.data};
}

// Entries of one stream (solid after the first) and what each must decode to.
struct StreamCase {
    std::vector<std::string> packed;
    std::vector<std::string> expected;
};

// Every form a command can take, in blocks with new and with kept codes.
StreamCase EveryCommandForm(bool version7) {
    Rar5StreamWriter writer(version7);
    writer.Literals("abcdefghij");
    writer.Match(1, 40);    // overlapping: a run of 'j'
    writer.Match(10, 4097); // the longest match, repeating what it writes
    writer.Match(10, 4097); // the same again: the last match repeated
    writer.Literals(RandomBytes(0x50000, 1));
    for (const std::uint64_t distance : {0x101u, 0x2001u, 0x40001u, 0x4FFFFu})
        writer.Match(distance, 9); // each a step further in length bonus
    writer.EndBlock(false);        // the next block keeps these codes
    for (const std::uint64_t distance : {0x2001u, 0x4FFFFu, 0x101u, 0x40001u})
        writer.Match(distance, 5); // recent distances 2, 1, 3 and 3
    writer.Match(0x40001, 6);      // and 0
    writer.EndBlock(true);
    writer.Literals("tail");
    writer.Match(7, 2); // the shortest match
    StreamCase result{{writer.Finish()}, {writer.Plain()}};
    const auto& used = writer.Used();
    EXPECT_EQ(used.lastRepeats, 1);
    for (const int count : used.recentDistances)
        EXPECT_GT(count, 0);
    EXPECT_EQ(used.blocks, 3);
    return result;
}

// x86 calls at positions counted from the entry's start (also in the solid second entry),
// delta channels and ARM branches, and a match copying filtered bytes as they were stored.
StreamCase Filters() {
    Rar5StreamWriter writer;
    const std::string head = RandomBytes(16, 3);
    writer.Filter(16, 10, Rar5StreamWriter::E8);
    writer.Filter(26, 6, Rar5StreamWriter::Delta, 2);
    writer.Filter(40, 8, Rar5StreamWriter::Arm);
    writer.Literals(head);
    writer.Literals(std::string("\xE8\x11\x01\x00\x00\x90\xE9\x11\x01\x00", 10));
    writer.Literals(std::string("\xF6\xFF\xFF\xEC\xFE\xFE", 6));
    writer.Literals(std::string(8, '\x90'));
    writer.Literals(std::string("\x12\x00\x00\xEB\x0A\x00\x00\xEB", 8));
    writer.Match(48, 48);
    StreamCase result;
    result.packed.push_back(writer.Finish());
    result.expected.push_back(head + std::string("\xE8\x00\x01\x00\x00\x90\xE9\x11\x01\x00", 10) +
                              std::string("\x0A\x14\x0B\x16\x0C\x18", 6) + std::string(8, '\x90') +
                              std::string("\x08\x00\x00\xEB\xFF\xFF\xFF\xEB", 8) +
                              writer.Plain().substr(0, 48));

    writer.Literals(std::string(100, '\0'));
    writer.Filter(0, 5, Rar5StreamWriter::E8E9); // at position 100 of this entry
    writer.Literals(std::string("\xE9\x75\x01\x00\x00", 5));
    result.packed.push_back(writer.Finish());
    result.expected.push_back(std::string(100, '\0') + std::string("\xE9\x10\x01\x00\x00", 5));
    EXPECT_EQ(writer.Used().filters, 4);
    return result;
}

void ExpectDecodes(const StreamCase& stream, bool version7) {
    const auto unpacker = unrar::MakeUnpack50(kDictionary, version7);
    for (std::size_t i = 0; i < stream.packed.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const Decoded decoded =
            Decode(*unpacker, stream.packed[i], stream.expected[i].size(), i > 0);
        ASSERT_EQ(decoded.result, UnpackResult::Ok);
        EXPECT_TRUE(decoded.data == stream.expected[i]);
    }
}

TEST(Unpack50Streams, EveryCommandFormDecodes) {
    for (const bool version7 : {false, true}) {
        SCOPED_TRACE(version7 ? "version 1" : "version 0");
        const StreamCase stream = EveryCommandForm(version7);
        ExpectDecodes(stream, version7);
        // Without a known size the last block ends the entry.
        const auto unpacker = unrar::MakeUnpack50(kDictionary, version7);
        const Decoded unsized = Decode(*unpacker, stream.packed[0], unrar::kUnknownUnpackedSize);
        ASSERT_EQ(unsized.result, UnpackResult::Ok);
        EXPECT_TRUE(unsized.data == stream.expected[0]);
    }
}

TEST(Unpack50Streams, FiltersApplyToTheirRangesInOrder) {
    ExpectDecodes(Filters(), false);
}

// The streams the tests write, packed into RAR 5 archives, read alike by libarchive's reader:
// the writer holds to the format as another reader understands it.
TEST(Unpack50Streams, LibarchiveReadsTheWrittenStreamsAlike) {
    for (const StreamCase& stream : {EveryCommandForm(false), Filters()}) {
        std::vector<tw::test::RarTestEntry> entries(stream.packed.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].name = "entry" + std::to_string(i);
            entries[i].data = stream.expected[i];
            entries[i].packed = stream.packed[i];
        }
        const std::string archive =
            tw::test::MakeRar(entries, {tw::test::RarFormat::Rar5, entries.size() > 1});
        struct archive* reader = archive_read_new();
        archive_read_support_format_rar5(reader);
        ASSERT_EQ(archive_read_open_memory(reader, archive.data(), archive.size()), ARCHIVE_OK);
        archive_entry* entry = nullptr;
        for (const std::string& expected : stream.expected) {
            ASSERT_EQ(archive_read_next_header(reader, &entry), ARCHIVE_OK);
            std::string data(expected.size() + 1, '\0');
            const la_ssize_t got = archive_read_data(reader, data.data(), data.size());
            ASSERT_EQ(got, static_cast<la_ssize_t>(expected.size()))
                << archive_error_string(reader);
            data.resize(expected.size());
            EXPECT_TRUE(data == expected);
        }
        archive_read_free(reader);
    }
}

// Long outputs wrap around the window while distances reach back across the seam.
TEST(Unpack50Streams, WindowWrapsAroundUnderLongOutputs) {
    std::string data;
    std::mt19937 random(7);
    const std::string words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta "};
    while (data.size() < (10u << 20)) {
        if (random() % 64 == 0 && data.size() > (1u << 20)) {
            const std::size_t from = data.size() - (1u << 20) + random() % 4096;
            data.append(data, from, 3000);
        } else {
            data += words[random() % 6];
        }
    }
    const std::string packed = tw::test::Rar5Compress(data, 1 << 20);
    const auto unpacker = unrar::MakeUnpack50(1 << 20, false);
    const Decoded decoded = Decode(*unpacker, packed, data.size());
    ASSERT_EQ(decoded.result, UnpackResult::Ok);
    EXPECT_TRUE(decoded.data == data);
}

// A filter whose range straddles the point where the 8 MiB window wraps: its bytes come from
// the window's end and start, and its x86 offsets still count from the entry's start.
TEST(Unpack50Streams, FilterRangesMayStraddleTheWindowWrap) {
    constexpr std::uint32_t kWrap = 8 << 20;
    constexpr std::uint32_t kStart = kWrap - 3;
    Rar5StreamWriter writer;
    writer.Literals("A");
    while (writer.Plain().size() + 4097 <= kStart)
        writer.Match(1, 4097);
    writer.Match(1, static_cast<std::uint32_t>(kStart - writer.Plain().size()));
    writer.Filter(0, 10, Rar5StreamWriter::E8);
    // A call 0x100 ahead whose address starts at kStart + 1, stored as 0x100 + kStart + 1.
    writer.Literals(std::string("\xE8\xFE\x00\x80\x00\x90\x90\x90\x90\x90", 10));
    const std::string packed = writer.Finish();

    const auto unpacker = unrar::MakeUnpack50(1 << 20, false);
    const Decoded decoded = Decode(*unpacker, packed, kStart + 10);
    ASSERT_EQ(decoded.result, UnpackResult::Ok);
    ASSERT_EQ(decoded.data.size(), kStart + 10u);
    EXPECT_EQ(decoded.data.substr(kStart),
              std::string("\xE8\x00\x01\x00\x00\x90\x90\x90\x90\x90", 10));
    EXPECT_EQ(decoded.data.find_first_not_of('A'), kStart);
}

TEST(Unpack50Streams, SolidEntriesCarryOnWindowDistancesAndCodes) {
    Rar5StreamWriter writer;
    writer.Literals(RandomBytes(3000, 2));
    writer.Match(2000, 30);
    const std::string first = writer.Finish(false); // the next entry keeps the codes
    const std::string firstPlain = writer.Plain();
    writer.Match(2000, 30); // the last match of the previous entry, repeated
    writer.Match(2900, 12); // reaching back into the previous entry
    writer.Literals("end");
    const std::string second = writer.Finish();
    const std::string secondPlain = writer.Plain().substr(firstPlain.size());
    ASSERT_EQ(writer.Used().lastRepeats, 1);

    const auto unpacker = unrar::MakeUnpack50(kDictionary, false);
    ASSERT_EQ(Decode(*unpacker, first, firstPlain.size()).result, UnpackResult::Ok);
    const Decoded continued = Decode(*unpacker, second, secondPlain.size(), true);
    ASSERT_EQ(continued.result, UnpackResult::Ok);
    EXPECT_EQ(continued.data, secondPlain);

    // Started afresh, the second entry has neither codes nor history.
    EXPECT_EQ(Decode(*unpacker, second, secondPlain.size(), false).result, UnpackResult::BadData);
    // A solid entry after a damaged one cannot be right either; a fresh entry still decodes.
    EXPECT_EQ(Decode(*unpacker, second, secondPlain.size(), true).result, UnpackResult::BadData);
    EXPECT_EQ(Decode(*unpacker, first, firstPlain.size()).data, firstPlain);
}

TEST(Unpack50Streams, DamagedCommandsAreBadData) {
    const struct {
        const char* what;
        void (*write)(Rar5StreamWriter&);
        std::uint64_t size;
    } cases[] = {
        {"a distance before the stream's start",
         [](Rar5StreamWriter& w) {
             w.Literals("ab");
             w.Match(3, 2);
             w.Literals(std::string(1, '\0'));
         },
         5},
        {"overlapping filter ranges",
         [](Rar5StreamWriter& w) {
             w.Filter(0, 8, Rar5StreamWriter::E8);
             w.Filter(4, 8, Rar5StreamWriter::E8);
             w.Literals(std::string(16, 'x'));
         },
         16},
        {"a filter reaching past the entry's end",
         [](Rar5StreamWriter& w) {
             w.Filter(8, 16, Rar5StreamWriter::E8);
             w.Literals(std::string(16, 'x'));
         },
         16},
        {"a filter type that does not exist",
         [](Rar5StreamWriter& w) {
             w.Filter(0, 8, static_cast<Rar5StreamWriter::FilterType>(5));
             w.Literals(std::string(16, 'x'));
         },
         16},
        {"a filter range longer than any packer writes",
         [](Rar5StreamWriter& w) {
             w.Filter(0, (4 << 20) + 1, Rar5StreamWriter::E8);
             w.Literals(std::string(16, 'x'));
         },
         16},
        {"a match past the entry's size",
         [](Rar5StreamWriter& w) {
             w.Literals("abcd");
             w.Match(4, 8);
         },
         10},
        {"a stream that ends before the entry's size",
         [](Rar5StreamWriter& w) { w.Literals("abcd"); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rar5StreamWriter writer;
        c.write(writer);
        const std::string packed = writer.Finish();
        const auto unpacker = unrar::MakeUnpack50(kDictionary, false);
        EXPECT_EQ(Decode(*unpacker, packed, c.size).result, UnpackResult::BadData);
    }
}

} // namespace
