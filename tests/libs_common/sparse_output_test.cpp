#include "support/fixtures.h"
#include "support/temp_home.h"
#include "twlib/destination_folder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using tw::test::ReadFile;

namespace {

// One block a letter: 'd' data that begins with zeros, 'h' zeros up to half a block and data,
// '0' a block of zeros; then `tail` zero bytes that make no whole block.
std::string Content(const std::string& layout, std::size_t block, std::size_t tail) {
    std::string content;
    for (const char kind : layout) {
        std::string piece(block, '\0');
        const std::size_t dataFrom = kind == 'd' ? 16 : kind == 'h' ? block / 2 : block;
        for (std::size_t i = dataFrom; i < block; ++i)
            piece[i] = static_cast<char>('a' + i % 23);
        content += piece;
    }
    return content + std::string(tail, '\0');
}

} // namespace

// Zero blocks are left as holes however the file is written, and the file reads back byte for
// byte; a block with any data, zeros at its start or not, and zeros short of a whole block are
// written. Zeros that would land below data written before are written too.
TEST(LibsCommonSparseOutput, WholeZeroBlocksBecomeHolesAndTheFileReadsTheSame) {
    const fs::path dest = tw::test::CurrentHome().work / "dest";
    fs::create_directories(dest);
    const std::size_t holeBlock = tw::test::HoleBlockSize(dest);
    const std::size_t block = holeBlock != 0 ? holeBlock : 4096;

    enum class How {
        AtOnce,
        InUnalignedPieces,
        Nameless,
        BackwardsThenExtended,
        OverWrittenData,
        OverLongerFile
    };
    struct Case {
        const char* layout;
        std::size_t tail;
        How how;
    };
    const Case cases[] = {
        {"d00d", 0, How::AtOnce},
        {"0d0", 100, How::AtOnce},
        {"d000", 0, How::AtOnce},
        {"0000", 0, How::AtOnce},
        {"dhd", 0, How::AtOnce},
        {"d0000d00000d", 100, How::InUnalignedPieces},
        {"d00d00", 0, How::Nameless},
        {"d00d0", 100, How::BackwardsThenExtended},
        {"d00d0", 0, How::OverWrittenData},
        {"d00", 0, How::OverLongerFile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " way " + std::to_string(static_cast<int>(c.how)));
        const std::string content = Content(c.layout, block, c.tail);
        const std::string name = "f" + std::to_string(n++);
        if (c.how == How::OverLongerFile)
            tw::test::WriteFile(dest / name, std::string(3 * content.size(), 'x'));
        twlib::DestinationFolder folder(dest.string());
        twlib::OutputFile out;
        const std::size_t piece = 3 * block + 100;
        switch (c.how) {
        case How::Nameless:
            ASSERT_EQ(folder.BeginNamelessFile(out), 0);
            ASSERT_EQ(out.Write(content.data(), content.size()), 0);
            ASSERT_EQ(folder.PlaceFile(name, false, out), 0);
            break;
        case How::InUnalignedPieces:
            ASSERT_EQ(folder.BeginFile(name, false, out), 0);
            for (std::size_t at = 0; at < content.size(); at += piece)
                ASSERT_EQ(out.Write(content.data() + at, std::min(piece, content.size() - at)), 0);
            break;
        case How::BackwardsThenExtended:
            ASSERT_EQ(folder.BeginFile(name, false, out), 0);
            for (std::size_t at = content.size() - content.size() % block; at > 0; at -= block)
                ASSERT_EQ(out.WriteAt(at - block, content.data() + at - block, block), 0);
            ASSERT_EQ(out.ExtendTo(content.size()), 0);
            break;
        case How::OverWrittenData: {
            ASSERT_EQ(folder.BeginFile(name, false, out), 0);
            const std::string before(content.size(), 'x');
            ASSERT_EQ(out.WriteAt(0, before.data(), before.size()), 0);
            ASSERT_EQ(out.WriteAt(0, content.data(), content.size()), 0);
            break;
        }
        default:
            ASSERT_EQ(folder.BeginFile(name, c.how == How::OverLongerFile, out), 0);
            ASSERT_EQ(out.Write(content.data(), content.size()), 0);
        }
        ASSERT_EQ(out.Commit(1000000000), 0);
        const fs::path file = dest / name;
        ASSERT_EQ(ReadFile(file), content);
        if (holeBlock == 0)
            continue;
        for (std::size_t i = 0; c.layout[i] != '\0'; ++i) {
            const std::uint64_t start = i * block;
            // A zero block is left out only when one write held it whole, past the data.
            bool hole = c.layout[i] == '0';
            if (c.how == How::InUnalignedPieces)
                hole = hole && start / piece == (start + block - 1) / piece;
            if (c.how == How::OverWrittenData)
                hole = false;
            if (c.how == How::BackwardsThenExtended)
                hole = hole && std::string_view(c.layout).find('d', i) == std::string::npos;
            if (hole)
                EXPECT_GE(tw::test::DataFrom(file, start), start + block) << i;
            else
                EXPECT_EQ(tw::test::DataFrom(file, start), start) << i;
        }
    }
}
