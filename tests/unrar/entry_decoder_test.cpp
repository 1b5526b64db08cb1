#include "archive_handle.h"
#include "entry_decoder.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "support/temp_home.h"
#include "unrar_client.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::MakeRar;
using tw::test::RarFormat;
using tw::test::RarTestEntry;
using tw::test::RarTestOptions;
using tw::test::Write;
using unrar::UnpackResult;

// Stands in for a real decoder: the "compressed" data is the data itself. It records what it
// was fed, so the tests see which entries were decoded, in which order, and as solid or not.
struct DecoderLog {
    std::vector<std::string> decoded;
    std::vector<bool> solid;
    int made = 0;
    UnpackResult result = UnpackResult::Ok;
    std::size_t cutShort = 0; // bytes left out of the output
};

class CopyingUnpacker : public unrar::Unpacker {
public:
    explicit CopyingUnpacker(DecoderLog& log) : log_(log) {}
    UnpackResult Unpack(unrar::PackedInput& input, unrar::UnpackedOutput& output,
                        std::uint64_t size, bool solid) override {
        std::string data;
        std::uint8_t buffer[7]; // small reads: the stream must be continuous across them
        for (std::ptrdiff_t got; (got = input.Read(buffer, sizeof buffer)) > 0;)
            data.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(got));
        log_.decoded.push_back(data);
        log_.solid.push_back(solid);
        data.resize(std::min<std::size_t>(data.size(), size) -
                    std::min(log_.cutShort, data.size()));
        if (!output.Write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
            return UnpackResult::Stopped;
        return log_.result;
    }

private:
    DecoderLog& log_;
};

RarTestEntry Packed(const std::string& name, const std::string& data) {
    RarTestEntry entry;
    entry.name = name;
    entry.data = data;
    entry.method = 0x33;
    return entry;
}

// One archive read the way the handle reads it, with the copying decoder behind the decoder.
class Session {
public:
    explicit Session(const fs::path& archive)
        : walker_(chain_), decoder_(chain_, [this](unsigned, std::uint64_t) {
              ++log.made;
              return std::make_unique<CopyingUnpacker>(log);
          }) {
        EXPECT_EQ(chain_.OpenFirst(archive.string()), ERAR_SUCCESS);
    }

    unrar::WalkedEntry Next() {
        unrar::WalkedEntry entry;
        EXPECT_EQ(walker_.NextEntry(false, entry), ERAR_SUCCESS);
        EXPECT_EQ(walker_.FollowSplit(entry), ERAR_SUCCESS);
        return entry;
    }
    void Skip() {
        auto entry = Next();
        if (decoder_.KeepsPassedOver(entry))
            decoder_.PassOver(std::move(entry));
    }
    int Decode(std::string& data) {
        const auto entry = Next();
        if (const int result = decoder_.Prepare(entry))
            return result;
        return decoder_.Decode(entry, [&](const void* bytes, std::size_t size) {
            data.append(static_cast<const char*>(bytes), size);
            return ERAR_SUCCESS;
        });
    }

    DecoderLog log;

private:
    unrar::VolumeChain chain_;
    unrar::HeaderWalker walker_;
    unrar::EntryDecoder decoder_;
};

class UnrarEntryDecoder : public testing::TestWithParam<RarFormat> {};

TEST_P(UnrarEntryDecoder, SkippedSolidEntriesAreDecodedOnlyWhenALaterOneNeedsThem) {
    const std::vector<RarTestEntry> entries = {Packed("a", "first"), Packed("b", "second"),
                                               Packed("c", "third")};
    RarTestOptions options{GetParam()};
    options.solid = true;
    Session solid(Write("solid.rar", MakeRar(entries, options)));
    solid.Skip();
    solid.Skip();
    EXPECT_TRUE(solid.log.decoded.empty());
    std::string data;
    EXPECT_EQ(solid.Decode(data), ERAR_SUCCESS);
    EXPECT_EQ(data, "third");
    EXPECT_EQ(solid.log.decoded, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(solid.log.solid, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(solid.log.made, 1);

    Session plain(Write("plain.rar", MakeRar(entries, {GetParam()})));
    plain.Skip();
    plain.Skip();
    data.clear();
    EXPECT_EQ(plain.Decode(data), ERAR_SUCCESS);
    EXPECT_EQ(plain.log.decoded, std::vector<std::string>{"third"});
}

// RAR 1.5 marks a solid archive in its main header only.
TEST(UnrarEntryDecoderRar15, FilesOfASolidArchiveContinueTheOneBefore) {
    auto first = Packed("a", "first");
    auto second = Packed("b", "second");
    first.unpVer = second.unpVer = 15;
    RarTestOptions options{RarFormat::Rar4};
    options.solid = true;
    Session session(Write("old.rar", MakeRar({first, second}, options)));
    session.Skip();
    std::string data;
    EXPECT_EQ(session.Decode(data), ERAR_SUCCESS);
    EXPECT_EQ(session.log.decoded, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(session.log.solid, (std::vector<bool>{false, true}));
}

// An entry refused before its data was read (here: a name that leaves the destination) still
// feeds the solid stream that the entries after it continue.
TEST_P(UnrarEntryDecoder, RefusedSolidEntriesStillFeedTheOnesAfterThem) {
    RarTestOptions options{GetParam()};
    options.solid = true;
    const auto archive = Write(
        "s.rar",
        MakeRar({Packed("a", "first"), Packed("../b", "second"), Packed("c", "third")}, options));
    DecoderLog log;
    unrar::ArchiveHandle handle(RAR_OM_EXTRACT, [&](unsigned, std::uint64_t) {
        return std::make_unique<CopyingUnpacker>(log);
    });
    ASSERT_EQ(handle.Open(archive.string()), ERAR_SUCCESS);
    const auto dest = Destination();
    const std::string folder = dest.string() + "/";
    std::vector<int> results;
    RARHeaderData header{};
    while (handle.ReadHeader(header) == ERAR_SUCCESS)
        results.push_back(handle.ProcessFile(RAR_EXTRACT, folder.c_str(), nullptr));
    EXPECT_EQ(results, (std::vector<int>{ERAR_SUCCESS, ERAR_ECREATE, ERAR_SUCCESS}));
    EXPECT_EQ(log.decoded, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(tw::test::ReadFile(dest / "c"), "third");
}

TEST_P(UnrarEntryDecoder, AnEntrySplitAcrossVolumesIsOneStream) {
    const std::string data = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto volumes = tw::test::WriteRarVolumes(tw::test::CurrentHome().work, "set",
                                                   {Packed("long", data)}, 10, {GetParam()});
    ASSERT_GT(volumes.size(), 2u);
    Session session(volumes.front());
    std::string decoded;
    EXPECT_EQ(session.Decode(decoded), ERAR_SUCCESS);
    EXPECT_EQ(decoded, data);
}

TEST_P(UnrarEntryDecoder, DecoderFailuresAndShortOrWrongOutputAreErrors) {
    struct Case {
        UnpackResult result;
        std::size_t cutShort;
        bool wrongCrc;
        int expected;
    };
    const Case cases[] = {
        {UnpackResult::BadData, 0, false, ERAR_BAD_DATA},
        {UnpackResult::TooLarge, 0, false, ERAR_NO_MEMORY},
        {UnpackResult::Unsupported, 0, false, ERAR_UNKNOWN_FORMAT},
        {UnpackResult::Ok, 1, false, ERAR_BAD_DATA},
        {UnpackResult::Ok, 0, true, ERAR_BAD_DATA},
        {UnpackResult::Ok, 0, false, ERAR_SUCCESS},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        auto entry = Packed("x", "some data");
        entry.wrongCrc = c.wrongCrc;
        Session session(
            Write("c" + std::to_string(index++) + ".rar", MakeRar({entry}, {GetParam()})));
        session.log.result = c.result;
        session.log.cutShort = c.cutShort;
        std::string data;
        EXPECT_EQ(session.Decode(data), c.expected);
    }
}

TEST_P(UnrarEntryDecoder, OnlyTheCurrentVersionOfAFileIsListed) {
    RarTestEntry older;
    older.name = GetParam() == RarFormat::Rar4 ? "notes.txt;1" : "notes.txt";
    older.data = "old";
    older.olderVersion = true;
    RarTestEntry current;
    current.name = "notes.txt";
    current.data = "new";
    const auto archive = Write("v.rar", MakeRar({older, current}, {GetParam()}));
    const auto dest = Destination();
    const auto result = tw::test::RunArchive(archive, {RAR_OM_EXTRACT, RAR_EXTRACT, dest});
    ASSERT_EQ(tw::test::Names(result), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(result.entries[0].processResult, 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "notes.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(Formats, UnrarEntryDecoder,
                         testing::Values(RarFormat::Rar4, RarFormat::Rar5),
                         tw::test::RarFormatName);

} // namespace
