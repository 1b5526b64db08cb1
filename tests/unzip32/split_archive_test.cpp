#include "support/fixtures.h"
#include "support/temp_home.h"
#include "unzip_call.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::ExtractedTree;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

// Bytes no compressor shrinks, so that entries run across the parts.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

void WriteSource() {
    WriteFile(Work() / "src/noise.bin", Noise(150000));
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i * 7919 % 10007) + "\n";
    WriteFile(Work() / "src/d/text.txt", text);
    WriteFile(Work() / "src/empty.txt", "");
}

// "whole.zip.001", "whole.zip.002" ...: the archive cut into pieces of `size` bytes.
int CutIntoParts(const std::string& whole, std::size_t size) {
    int parts = 0;
    for (std::size_t at = 0; at < whole.size(); at += size) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03d", ++parts);
        WriteFile(Work() / (std::string("whole.zip") + suffix), whole.substr(at, size));
    }
    return parts;
}

int Extract(const fs::path& archive, const fs::path& destination, std::string* output = nullptr) {
    fs::create_directories(destination);
    UnzipCall call(archive);
    call.Extract(destination);
    const int result = call.Run();
    if (output != nullptr)
        *output = call.Output();
    return result;
}

} // namespace

// A split archive reads as the whole one: "split.zip" behind "split.z01", "split.z02" ... as
// zip -s writes them (each part numbering its offsets from its own start), and "whole.zip.001",
// "whole.zip.002" ... cut from a whole archive.
TEST(UnzipSplitArchives, ExtractAsTheWholeArchive) {
    WriteSource();
    const std::string source = "cd '" + (Work() / "src").string() + "' && ";
    ASSERT_EQ(std::system((source + "zip -q -r -s 64k ../split.zip .").c_str()), 0);
    ASSERT_TRUE(fs::exists(Work() / "split.z02")) << "the archive spans several parts";
    ASSERT_EQ(std::system((source + "zip -q -r ../whole.zip .").c_str()), 0);
    ASSERT_GT(CutIntoParts(ReadFile(Work() / "whole.zip"), 50000), 3);

    for (const char* name : {"split.zip", "whole.zip.001"}) {
        SCOPED_TRACE(name);
        UnzipCall test(Work() / name);
        test.Test();
        EXPECT_EQ(test.Run(), UZ_OK) << test.Output();
        std::string output;
        const fs::path destination = Work() / (std::string(name) + "-out");
        EXPECT_EQ(Extract(Work() / name, destination, &output), UZ_OK) << output;
        EXPECT_EQ(ExtractedTree(destination), ExtractedTree(Work() / "src"));
    }
}

// A missing part is named by its test; a listing still takes the archive for a ZIP archive. A
// set of parts that is no ZIP archive is not taken for one, whatever part it lacks.
TEST(UnzipSplitArchives, AMissingPartIsNamed) {
    WriteSource();
    const std::string source = "cd '" + (Work() / "src").string() + "' && ";
    ASSERT_EQ(std::system((source + "zip -q -r -s 64k ../split.zip .").c_str()), 0);
    ASSERT_EQ(std::system((source + "zip -q -r ../whole.zip .").c_str()), 0);
    const int parts = CutIntoParts(ReadFile(Work() / "whole.zip"), 50000);
    const std::string last = "whole.zip.00" + std::to_string(parts);
    WriteFile(Work() / "text.001", "not an archive at all\n");
    WriteFile(Work() / "text.003", "nor its third part\n");

    const struct {
        const char* archive;
        const char* removed;
        const char* missing; // null: no ZIP archive
    } cases[] = {{"split.zip", "split.z02", "split.z02"},
                 {"split.zip", "split.z01", "split.z01"},
                 {"whole.zip.001", "whole.zip.002", "whole.zip.002"},
                 {"whole.zip.001", last.c_str(), last.c_str()},
                 {"text.001", "", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        const fs::path removed = Work() / c.removed;
        const fs::path aside = Work() / "aside";
        if (*c.removed != '\0')
            fs::rename(removed, aside);
        UnzipCall list(Work() / c.archive);
        list.List();
        EXPECT_EQ(list.Run(), c.missing != nullptr ? UZ_OK : UZ_NOTZIP) << list.Output();
        UnzipCall test(Work() / c.archive);
        test.Test();
        if (c.missing != nullptr) {
            EXPECT_EQ(test.Run(), UZ_BADSTRUCTURE);
            EXPECT_EQ(test.Pieces(),
                      std::vector<std::string>{
                          std::string("  warning: missing part of the split archive: ") +
                          c.missing + "."});
        } else {
            EXPECT_EQ(test.Run(), UZ_NOTZIP) << test.Output();
        }
        if (*c.removed != '\0')
            fs::rename(aside, removed);
    }
}
