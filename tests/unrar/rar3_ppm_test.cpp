// RAR 2.9 PPMd blocks written here, through the model itself walked as an encoder, so that the
// escapes inside PPMd data (matches, runs, filters, new tables, the escape byte itself) are
// decoded from streams with known content.
#include "support/fixtures.h"
#include "support/rar3_lz_writer.h"
#include "unpack/ppmd_model.h"
#include "unpack/unpack29.h"
#include "unpack_test_io.h"
#include "unrar_client.h"

#include <cstring>
#include <gtest/gtest.h>

namespace unrar {

// The encoding counterpart of PpmdModel's decoding: the same walk through the contexts, with
// the intervals written instead of read.
class PpmdTestEncoder {
public:
    PpmdTestEncoder(PpmdModel& model, std::vector<std::uint8_t>& out) : m_(model), out_(out) {}

    void Encode(int symbol) {
        using State = PpmdModel::State;
        std::int8_t open[256];
        if (m_.minContext_->numStats != 1) {
            State* s = m_.StatsOf(m_.minContext_);
            const std::uint32_t total = m_.minContext_->summFreq;
            if (s->symbol == symbol) {
                Interval(0, s->freq, total);
                m_.foundState_ = s;
                m_.UpdateFirst();
                return;
            }
            m_.prevSuccess_ = 0;
            std::uint32_t low = s->freq;
            unsigned i = m_.minContext_->numStats - 1u;
            do {
                if ((++s)->symbol == symbol) {
                    Interval(low, s->freq, total);
                    m_.foundState_ = s;
                    m_.UpdateLater();
                    return;
                }
                low += s->freq;
            } while (--i);
            m_.NoteEscape();
            Interval(low, total - low, total);
            std::memset(open, -1, sizeof(open));
            open[s->symbol] = 0;
            i = m_.minContext_->numStats - 1u;
            do {
                open[(--s)->symbol] = 0;
            } while (--i);
        } else {
            State* one = m_.minContext_->OneState();
            std::uint16_t& probability = m_.BinaryProbability();
            constexpr std::uint32_t kScale = 1u << 14;
            if (one->symbol == symbol) {
                Interval(0, probability, kScale);
                m_.BinaryHit(probability);
                return;
            }
            Interval(probability, kScale - probability, kScale);
            m_.BinaryMiss(probability);
            std::memset(open, -1, sizeof(open));
            open[one->symbol] = 0;
        }
        for (;;) {
            const unsigned numMasked = m_.minContext_->numStats;
            do {
                ++m_.orderFall_;
                ASSERT_NE(m_.minContext_->suffix, 0u) << "every byte is in the root context";
                m_.minContext_ = m_.ContextAt(m_.minContext_->suffix);
            } while (m_.minContext_->numStats == numMasked);
            std::vector<State*> candidates;
            std::uint32_t hiCount = 0;
            std::uint32_t low = 0;
            State* found = nullptr;
            State* s = m_.StatsOf(m_.minContext_);
            const unsigned unmasked = m_.minContext_->numStats - numMasked;
            for (; candidates.size() != unmasked; ++s) {
                if (!open[s->symbol])
                    continue;
                if (s->symbol == symbol) {
                    found = s;
                    low = hiCount;
                }
                hiCount += s->freq;
                candidates.push_back(s);
            }
            std::uint32_t escape = 0;
            PpmdModel::See* see = m_.MakeEscapeFrequency(numMasked, escape);
            const std::uint32_t total = hiCount + escape;
            if (found != nullptr) {
                Interval(low, found->freq, total);
                PpmdModel::Adapt(*see);
                m_.foundState_ = found;
                m_.UpdateAfterEscape();
                return;
            }
            Interval(hiCount, escape, total);
            see->summ = static_cast<std::uint16_t>(see->summ + total);
            for (State* candidate : candidates)
                open[candidate->symbol] = 0;
        }
    }

    // The coder's last four bytes, after which the stream may go on with LZ tables.
    void Flush() {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
            low_ <<= 8;
        }
    }

private:
    // RAR 2.9's carry-less range coder, as its decoder reads it.
    void Interval(std::uint32_t start, std::uint32_t size, std::uint32_t total) {
        range_ /= total;
        low_ += start * range_;
        range_ *= size;
        for (;;) {
            if ((low_ ^ (low_ + range_)) >= (1u << 24)) {
                if (range_ >= (1u << 15))
                    return;
                range_ = (0u - low_) & ((1u << 15) - 1);
            }
            out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
            low_ <<= 8;
            range_ <<= 8;
        }
    }

    PpmdModel& m_;
    std::vector<std::uint8_t>& out_;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFF;
};

namespace {

using test::MemoryInput;
using test::StringOutput;

// A PPMd block: order 6, 1 MiB of model memory, the default escape byte 2.
class PpmWriter {
public:
    PpmWriter() : encoder_(model_, bytes_) {
        bytes_ = {0x80 | 0x20 | (6 - 1), 0};
        model_.Restart(1u << 20, 6);
    }
    void Text(const std::string& text) {
        for (unsigned char c : text)
            encoder_.Encode(c);
    }
    void Escape(int code) {
        encoder_.Encode(kEscape);
        encoder_.Encode(code);
    }
    void Bytes(const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t byte : bytes)
            encoder_.Encode(byte);
    }
    std::vector<std::uint8_t> Finish() {
        encoder_.Flush();
        return bytes_;
    }
    static constexpr int kEscape = 2;

private:
    std::vector<std::uint8_t> bytes_;
    PpmdModel model_;
    PpmdTestEncoder encoder_;
};

TEST(Rar3Ppm, DecodesTheEscapesInsidePpmdData) {
    const std::string text = "Packed by context, escaped by byte; ";
    const std::string block = std::string("\x90\x90\xE8", 3) + std::string("\x00\x10\x00\x00", 4) +
                              std::string(9, '\x90');
    PpmWriter ppm;
    ppm.Text(text);                     // 0..35
    ppm.Escape(1);                      // the escape byte itself: 36
    ppm.Escape(4);                      // a match: distance 3 bytes, then length - 32
    ppm.Bytes({0, 0, 37 - 2, 40 - 32}); // 40 bytes from 37 back: 37..76
    ppm.Escape(5);                      // a run of the last byte: length - 4
    ppm.Bytes({6 - 4});                 // 77..82
    ppm.Escape(3);                      // an E8 filter over the next 16 bytes
    ppm.Bytes(
        tw::test::Rar3FilterRecord(0, 16, tw::test::Rar3ProgramWithChecksum(53, 0xAD576887), 0));
    ppm.Bytes({block.begin(), block.end()}); // 83..98
    ppm.Escape(0);                           // LZ tables follow
    std::vector<std::uint8_t> stream = ppm.Finish();
    tw::test::LzWriter lz;
    lz.Literals("LZ");
    lz.EndOfEntry(false);
    const std::vector<std::uint8_t> lzBytes = lz.Bytes();
    stream.insert(stream.end(), lzBytes.begin(), lzBytes.end());

    std::string expected = text + '\x02';
    for (int i = 0; i < 40; ++i)
        expected += expected[expected.size() - 37];
    expected += std::string(6, expected.back());
    std::string filtered = block;
    const std::uint32_t relative = 0x1000 - (static_cast<std::uint32_t>(expected.size()) + 3);
    for (int i = 0; i < 4; ++i)
        filtered[3 + i] = static_cast<char>(relative >> (8 * i));
    expected += filtered + "LZ";

    auto unpacker = MakeUnpack29(4u << 20);
    for (const std::uint64_t size :
         {static_cast<std::uint64_t>(expected.size()), kUnknownUnpackedSize}) {
        MemoryInput input(stream);
        StringOutput output;
        EXPECT_EQ(unpacker->Unpack(input, output, size, false), UnpackResult::Ok);
        EXPECT_EQ(output.bytes, expected);
    }
}

TEST(Rar3Ppm, AnEntryOfUnknownSizeEndsAtItsMark) {
    PpmWriter ppm;
    ppm.Text("first entry, ");
    ppm.Escape(2);
    ppm.Text("what follows belongs to no entry");
    const std::vector<std::uint8_t> stream = ppm.Finish();
    auto unpacker = MakeUnpack29(4u << 20);
    MemoryInput input(stream);
    StringOutput output;
    EXPECT_EQ(unpacker->Unpack(input, output, kUnknownUnpackedSize, false), UnpackResult::Ok);
    EXPECT_EQ(output.bytes, "first entry, ");
}

// A PPMd block that fails leaves its model halfway through a symbol; a solid successor whose
// block goes on without a reset must fail too, not walk the broken contexts. A later block with
// a reset starts afresh.
TEST(Rar3Ppm, AFailedBlockIsNotContinuedButANewOneStartsAfresh) {
    auto unpacker = MakeUnpack29(4u << 20);
    const std::vector<std::vector<std::uint8_t>> entries = {
        {0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF},  // order 61, 256 MiB, escape byte 0xFF
        {0x97, 0x80, 0x00, 0x00, 0x81, 0xEB, 0x0C, 0x11}}; // no reset: the model goes on
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MemoryInput input(entries[i]);
        StringOutput output;
        EXPECT_EQ(unpacker->Unpack(input, output, kUnknownUnpackedSize, i == 1),
                  UnpackResult::BadData);
    }

    PpmWriter ppm;
    ppm.Text("afresh");
    ppm.Escape(2);
    MemoryInput input(ppm.Finish());
    StringOutput output;
    EXPECT_EQ(unpacker->Unpack(input, output, kUnknownUnpackedSize, false), UnpackResult::Ok);
    EXPECT_EQ(output.bytes, "afresh");
}

// A solid archive of tiny PPMd entries, as the archiver writes them: every entry ends with its
// mark and the coder's last bytes, and the next starts with a block header of its own that
// goes on with the model (no reset) and starts a fresh coder.
TEST(Rar3Ppm, SolidEntriesEachStartTheirOwnBlockOnTheSameModel) {
    PpmdModel model;
    model.Restart(1u << 20, 6);
    std::vector<tw::test::RarTestEntry> entries;
    for (const std::string text : {"first tiny entry\n", "second\n", "3\n", "fourth, tiny too\n"}) {
        const bool reset = entries.empty();
        std::vector<std::uint8_t> stream = {
            static_cast<std::uint8_t>(0x80 | (reset ? 0x20 : 0) | (6 - 1))};
        if (reset)
            stream.push_back(0); // 1 MiB
        PpmdTestEncoder encoder(model, stream);
        for (const unsigned char c : text)
            encoder.Encode(c);
        encoder.Encode(PpmWriter::kEscape);
        encoder.Encode(2);
        encoder.Flush();
        entries.push_back(tw::test::File(std::to_string(entries.size()) + ".txt", text));
        entries.back().packed.assign(stream.begin(), stream.end());
        entries.back().method = 0x35;
    }
    const auto archive =
        tw::test::Write("ppmd.rar", tw::test::MakeRar(entries, {tw::test::RarFormat::Rar4, true}));
    const auto dest = tw::test::Destination();
    for (const int operation : {RAR_TEST, RAR_EXTRACT}) {
        SCOPED_TRACE(operation);
        const auto result = tw::test::RunArchive(archive, {RAR_OM_EXTRACT, operation, dest});
        ASSERT_EQ(result.entries.size(), entries.size());
        for (const auto& entry : result.entries)
            EXPECT_EQ(entry.processResult, 0) << entry.name;
    }
    for (const auto& entry : entries)
        EXPECT_EQ(tw::test::ReadFile(dest / entry.name), entry.data) << entry.name;
}

} // namespace
} // namespace unrar
