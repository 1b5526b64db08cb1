#include "support/fixtures.h"
#include "support/temp_home.h"
#include "twlib/archive_file.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

// Reads in any order and of any size give the file's bytes, whether they come from the window
// read ahead, straddle its end, or go past the end of the file.
TEST(LibsCommonArchiveFile, EveryReadGivesTheFilesBytes) {
    const std::string content = Pattern(200 * 1024 + 13);
    const fs::path path = tw::test::CurrentHome().work / "archive.bin";
    tw::test::WriteFile(path, content);
    twlib::ArchiveFile file;
    ASSERT_EQ(file.Open(path.string()), 0);
    EXPECT_EQ(file.Size(), content.size());
    const struct {
        std::uint64_t offset;
        std::size_t size;
    } reads[] = {
        {0, 4},         {4, 42},         {46, 4089},      {65530, 12}, {10, 3},
        {65536, 20000}, {131000, 16383}, {131000, 16384}, {1000, 0},   {204790, 100},
        {204812, 1},    {204813, 10},    {300000, 10},    {65535, 1},  {0, 204813},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.size));
        std::vector<char> buffer(read.size + 1, '\x55');
        const long long got = file.ReadAt(read.offset, buffer.data(), read.size);
        const std::string expected =
            read.offset < content.size() ? content.substr(read.offset, read.size) : "";
        ASSERT_EQ(got, static_cast<long long>(expected.size()));
        EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
        EXPECT_EQ(buffer[expected.size()], '\x55') << "nothing written past the count";
    }
}

TEST(LibsCommonArchiveFile, OpenTellsWhyItFailed) {
    const fs::path folder = tw::test::CurrentHome().work / "folder";
    fs::create_directories(folder);
    twlib::ArchiveFile file;
    EXPECT_EQ(file.Open((folder / "missing.rar").string()), ENOENT);
    EXPECT_EQ(file.Open(folder.string()), EINVAL);
    EXPECT_FALSE(file.IsOpen());
}
