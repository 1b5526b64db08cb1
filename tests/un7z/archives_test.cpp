#include "support/fixtures.h"
#include "support/sevenzip_tool.h"
#include "support/temp_home.h"
#include "un7z_client.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <twlib/crc32.h>

namespace fs = std::filesystem;
using tw::test::Run7z;

namespace {

// RISC-V-like code: calls through JAL ra/t0, AUIPC paired with ADDI, JALR or a load, AUIPC sp
// and zero (which the converter must leave or mark), 16-bit instructions that shift the
// alignment, and plain words.
std::string RiscvCode(std::size_t size) {
    std::mt19937 random(31);
    std::string code;
    auto put = [&code](std::uint64_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            code += static_cast<char>(value >> (8 * b));
    };
    const std::uint32_t pairRegisters[] = {1, 5, 6, 10, 11, 15};
    const std::uint32_t pairedOpcodes[] = {0x13, 0x67, 0x3003};
    while (code.size() < size) {
        const std::uint32_t reg = pairRegisters[random() % 6];
        switch (random() % 8) {
        case 0:
        case 1:
            put(0x6F | (random() % 2 ? 1u : 5u) << 7 | (random() & 0xFFFFF000), 4);
            break;
        case 2:
        case 3:
            put(0x17 | reg << 7 | (random() % 64) << 12, 4);
            put(pairedOpcodes[random() % 3] | (random() % 32) << 7 | reg << 15 |
                    (random() & 0xFFF) << 20,
                4);
            break;
        case 4:
            put((random() & 0xFFFC) | 1, 2);
            break;
        case 5:
            put(0x17 | (random() % 2 ? 2u : 0u) << 7 | (random() & 0xFFFFF000), 4);
            put(random(), 4);
            break;
        default:
            put(random(), 4);
        }
    }
    code.resize(size);
    return code;
}

class Un7zTest : public testing::Test {
protected:
    void SetUp() override {
        tw::test::WriteSampleTree(src);
        // Larger than the converter's buffer, of odd length, and a tail shorter than one
        // AUIPC pair; in a solid block the files after it start unaligned.
        tw::test::WriteFile(src / "bin/code.riscv", RiscvCode(200001));
        tw::test::WriteFile(src / "bin/tail.riscv", RiscvCode(7));
        expected = tw::test::ExtractedTree(src);
    }

    fs::path Make(const std::string& name, const std::string& switches) {
        const fs::path archive = work / name;
        EXPECT_TRUE(tw::test::Make7z(archive, src, switches)) << switches;
        return archive;
    }

    // Every entry processed with UN7Z_SUCCESS and the run ending at the archive's end.
    void ExpectAllPassed(const tw::test::SevenZipRun& run, const std::string& what) const {
        ASSERT_EQ(run.openResult, UN7Z_SUCCESS) << what;
        EXPECT_EQ(run.endResult, UN7Z_END_ARCHIVE) << what;
        EXPECT_EQ(run.entries.size(), expected.size()) << what;
        for (const auto& entry : run.entries)
            EXPECT_EQ(entry.processResult, UN7Z_SUCCESS) << what << ": " << entry.name;
    }

    fs::path work = tw::test::CurrentHome().work;
    fs::path src = work / "src";
    std::map<std::string, std::string> expected;
};

struct CoderCase {
    const char* name;
    const char* switches;
};

// Each coder and filter 7zz writes, alone or as it stacks them; the filters get data they
// change (the x86-like file) and data they leave alone.
constexpr CoderCase kCoderCases[] = {
    {"lzma2 solid", "-m0=lzma2 -ms=on"},
    {"lzma2 one block per file", "-m0=lzma2 -ms=off"},
    {"lzma", "-m0=lzma"},
    {"ppmd", "-m0=ppmd"},
    {"ppmd order 32, 1 MiB", "-m0=ppmd:o=32:mem=20"},
    {"bzip2", "-m0=bzip2"},
    {"deflate", "-m0=deflate"},
    {"deflate64", "-m0=deflate64"},
    {"copy", "-m0=copy"},
    {"bcj2", "-mf=BCJ2"},
    {"x86", "-mf=BCJ"},
    {"arm64", "-mf=ARM64"},
    {"riscv solid", "-mf=RISCV -ms=on"},
    {"riscv one block per file", "-mf=RISCV -ms=off"},
    {"riscv over copy", "-m0=RISCV -m1=Copy"},
    {"arm", "-mf=ARM"},
    {"armt", "-mf=ARMT"},
    {"ppc", "-mf=PPC"},
    {"sparc", "-mf=SPARC"},
    {"ia64", "-mf=IA64"},
    {"delta", "-mf=Delta:4"},
    {"x86 over deflate", "-m0=BCJ -m1=Deflate"},
    {"plain header", "-mhc=off"},
    {"encrypted data", "-pSecret"},
    {"encrypted data and headers", "-pSecret -mhe=on"},
    {"encrypted bzip2 not solid", "-pSecret -m0=bzip2 -ms=off"},
};

TEST_F(Un7zTest, TestsAndExtractsWhat7zzWrote) {
    for (const auto& coder : kCoderCases) {
        if (std::string(coder.switches).find("RISCV") != std::string::npos &&
            !tw::test::SevenZipHasMethod("RISCV"))
            continue;
        const fs::path archive = Make(std::string(coder.name) + ".7z", coder.switches);
        const bool encrypted = std::string(coder.switches).find("-p") != std::string::npos;
        const char* password = encrypted ? "Secret" : nullptr;
        ExpectAllPassed(Run7z(archive, UN7Z_TEST, {}, password), coder.name);
        const fs::path out = work / "out" / coder.name;
        fs::create_directories(out);
        ExpectAllPassed(Run7z(archive, UN7Z_EXTRACT, out, password), coder.name);
        EXPECT_EQ(tw::test::ExtractedTree(out), expected) << coder.name;
        struct stat made {
        }, source{};
        ASSERT_EQ(stat((out / "text.txt").c_str(), &made), 0);
        ASSERT_EQ(stat((src / "text.txt").c_str(), &source), 0);
        EXPECT_EQ(made.st_mtime, source.st_mtime) << coder.name;
        // The archive keeps the time to a tenth of a microsecond.
        EXPECT_EQ(made.st_mtim.tv_nsec, source.st_mtim.tv_nsec / 100 * 100) << coder.name;
    }
}

TEST_F(Un7zTest, ListingNamesEveryEntryWithItsKind) {
    const auto run = Run7z(Make("list.7z", "-pSecret"), UN7Z_SKIP);
    ASSERT_EQ(run.endResult, UN7Z_END_ARCHIVE);
    std::map<std::string, unsigned> kinds;
    for (const auto& entry : run.entries)
        kinds[entry.name] =
            entry.flags & (UN7Z_ENTRY_FOLDER | UN7Z_ENTRY_SYMLINK | UN7Z_ENTRY_ENCRYPTED);
    EXPECT_EQ(kinds["empty folder"], unsigned{UN7Z_ENTRY_FOLDER});
    EXPECT_EQ(kinds["deep/er"], unsigned{UN7Z_ENTRY_FOLDER});
    EXPECT_EQ(kinds["link"], unsigned{UN7Z_ENTRY_SYMLINK | UN7Z_ENTRY_ENCRYPTED});
    EXPECT_EQ(kinds["text.txt"], unsigned{UN7Z_ENTRY_ENCRYPTED});
    EXPECT_EQ(kinds["empty.txt"], 0u) << "an empty file has no data to encrypt";
}

TEST_F(Un7zTest, AWrongOrMissingPasswordWritesNothing) {
    const fs::path data = Make("data.7z", "-pSecret");
    const fs::path headers = Make("headers.7z", "-pSecret -mhe=on");
    const fs::path out = work / "out";
    fs::create_directories(out);

    for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
        const auto run = Run7z(data, UN7Z_EXTRACT, out, password);
        EXPECT_EQ(run.endResult, UN7Z_END_ARCHIVE);
        for (const auto& entry : run.entries) {
            if (entry.flags & UN7Z_ENTRY_ENCRYPTED) {
                EXPECT_EQ(entry.processResult, password ? UN7Z_BAD_PASSWORD : UN7Z_MISSING_PASSWORD)
                    << entry.name;
            }
            EXPECT_FALSE(fs::is_regular_file(out / entry.name) &&
                         (entry.flags & UN7Z_ENTRY_ENCRYPTED))
                << entry.name;
        }
        EXPECT_EQ(Run7z(headers, UN7Z_SKIP, {}, password).endResult,
                  password ? UN7Z_BAD_PASSWORD : UN7Z_MISSING_PASSWORD);
    }
    for (const auto& item : fs::recursive_directory_iterator(out))
        EXPECT_TRUE(item.is_directory() || fs::file_size(item.path()) == 0) << item.path();
}

TEST_F(Un7zTest, VolumesReadAsOneArchiveAndAMissingOneIsNamed) {
    const fs::path first = Make("set.7z", "-v64k -mx=0").replace_filename("set.7z.001");
    ASSERT_TRUE(fs::exists(work / "set.7z.004"));
    const fs::path out = work / "out";
    fs::create_directories(out);
    const auto run = Run7z(first, UN7Z_EXTRACT, out);
    ExpectAllPassed(run, "volumes");
    EXPECT_EQ(run.volumesNotified.front(), "set.7z.002");
    EXPECT_EQ(tw::test::ExtractedTree(out), expected);

    fs::remove(work / "set.7z.003");
    const auto broken = Run7z(first, UN7Z_TEST);
    EXPECT_EQ(broken.endResult, UN7Z_EOPEN);
    EXPECT_EQ(broken.volumesAsked, std::vector<std::string>{"set.7z.003"});
}

TEST_F(Un7zTest, ASelfExtractorIsFoundBehindItsStub) {
    const std::string archive = tw::test::ReadFile(Make("plain.7z", ""));
    // A stub that holds the signature itself, as a self-extractor's code does.
    std::string stub =
        "MZ" + std::string(70000, '\x90') + "7z\xBC\xAF\x27\x1C" + std::string(1000, '\0');
    tw::test::WriteFile(work / "setup.exe", stub + archive);
    const fs::path out = work / "out";
    fs::create_directories(out);
    ExpectAllPassed(Run7z(work / "setup.exe", UN7Z_EXTRACT, out), "sfx");
    EXPECT_EQ(tw::test::ExtractedTree(out), expected);

    // Only behind an executable's stub: other files are no archives but at their start.
    tw::test::WriteFile(work / "notes.txt", "notes" + archive);
    EXPECT_EQ(Run7z(work / "notes.txt", UN7Z_SKIP).openResult, UN7Z_BAD_ARCHIVE);
}

TEST_F(Un7zTest, LinksLeadingOutAreRefused) {
    fs::remove_all(src);
    fs::create_directories(src);
    tw::test::WriteFile(src / "a.txt", "a");
    fs::create_symlink("../../outside", src / "escape");
    fs::create_symlink("/etc/passwd", src / "absolute");
    const fs::path out = work / "out";
    fs::create_directories(out);
    const auto run = Run7z(Make("links.7z", ""), UN7Z_EXTRACT, out);
    ASSERT_EQ(run.entries.size(), 3u);
    for (const auto& entry : run.entries)
        EXPECT_EQ(entry.processResult, entry.name == "a.txt" ? UN7Z_SUCCESS : UN7Z_ECREATE)
            << entry.name;
    EXPECT_FALSE(fs::is_symlink(out / "escape"));
    EXPECT_FALSE(fs::is_symlink(out / "absolute"));
}

// Keeping both: what holds a name stays, files and links get the first free numbered name.
TEST_F(Un7zTest, KeepingBothNumbersFilesAndLinks) {
    fs::remove_all(src);
    tw::test::WriteFile(src / "sub" / "a.txt", "new");
    fs::create_symlink("a.txt", src / "sub" / "soft");
    const fs::path out = work / "out";
    for (const char* taken : {"sub/a.txt", "sub/a (2).txt", "sub/soft"})
        tw::test::WriteFile(out / taken, "old");
    const auto run = Run7z(Make("both.7z", ""), UN7Z_EXTRACT, out, nullptr, true);
    std::map<std::string, std::string> written;
    for (const auto& entry : run.entries) {
        EXPECT_EQ(entry.processResult, UN7Z_SUCCESS) << entry.name;
        written[entry.name] = entry.written;
    }
    EXPECT_EQ(written["sub/a.txt"], "sub/a (3).txt");
    EXPECT_EQ(written["sub/soft"], "sub/soft (2)");
    EXPECT_EQ(tw::test::ReadFile(out / "sub" / "a (3).txt"), "new");
    EXPECT_EQ(fs::read_symlink(out / "sub" / "soft (2)"), "a.txt");
    for (const char* taken : {"sub/a.txt", "sub/a (2).txt", "sub/soft"})
        EXPECT_EQ(tw::test::ReadFile(out / taken), "old") << taken;
}

// The header's CRC and the signature header's CRC over it, after a change to the header.
void Reseal(std::string& archive) {
    auto le = [&archive](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = bytes; i-- > 0;)
            v = (v << 8) | static_cast<std::uint8_t>(archive[at + i]);
        return v;
    };
    auto put32 = [&archive](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            archive[at + i] = static_cast<char>(v >> (8 * i));
    };
    const std::size_t start = 32 + le(12, 8);
    put32(28, twlib::Crc32(0, archive.data() + start, le(20, 8)));
    put32(8, twlib::Crc32(0, archive.data() + 12, 20));
}

TEST_F(Un7zTest, ADictionaryBeyond4GiBIsRefused) {
    fs::remove_all(src);
    tw::test::WriteFile(src / "a.txt", "some text");
    std::string archive = tw::test::ReadFile(Make("big.7z", "-m0=lzma2 -mhc=off"));
    // The coder record: flags (id of one byte, with properties), id 0x21, one property byte.
    const auto coder = archive.rfind(std::string("\x21\x21\x01", 3));
    ASSERT_NE(coder, std::string::npos);
    archive[coder + 3] = 41;
    Reseal(archive);
    tw::test::WriteFile(work / "big.7z", archive);
    const auto run = Run7z(work / "big.7z", UN7Z_TEST);
    ASSERT_EQ(run.entries.size(), 1u);
    EXPECT_EQ(run.entries[0].processResult, UN7Z_TOO_LARGE);
}

// A header may claim any size for a folder's data; the data itself decides how much there is.
TEST_F(Un7zTest, DataClaimedBeyondWhatThePackedStreamHoldsEndsTheEntry) {
    fs::remove_all(src);
    const std::string text(50, 'p');
    tw::test::WriteFile(src / "p.txt", text);
    for (const char* method : {"-m0=ppmd", "-m0=lzma", "-m0=bzip2", "-m0=deflate"}) {
        std::string archive =
            tw::test::ReadFile(Make("claim.7z", std::string(method) + " -mhc=off"));
        // The folder's unpacked size, one byte, becomes 2^62 in nine.
        const auto size = archive.rfind(std::string("\x0C\x32", 2));
        ASSERT_NE(size, std::string::npos) << method;
        archive.replace(size + 1, 1, std::string("\xFF\x00\x00\x00\x00\x00\x00\x00\x40", 9));
        archive[20] = static_cast<char>(archive[20] + 8); // the header's size
        Reseal(archive);
        tw::test::WriteFile(work / "claim.7z", archive);
        const auto run = Run7z(work / "claim.7z", UN7Z_TEST);
        ASSERT_EQ(run.entries.size(), 1u) << method;
        EXPECT_EQ(run.entries[0].processResult, UN7Z_BAD_DATA) << method;
        fs::remove(work / "claim.7z");
    }
}

// The converter really changes RISC-V code, and damage to what it reads is found by the CRC.
TEST_F(Un7zTest, DamagedRiscVCodeIsReportedNotGuessed) {
    if (!tw::test::SevenZipHasMethod("RISCV"))
        GTEST_SKIP() << "7zz writes no RISC-V filter";
    fs::remove_all(src);
    const std::string code = RiscvCode(100000);
    tw::test::WriteFile(src / "code.riscv", code);
    std::string archive = tw::test::ReadFile(Make("riscv.7z", "-m0=RISCV -m1=Copy -mhc=off"));
    const auto packed = archive.find(code.substr(0, 64));
    EXPECT_EQ(packed, std::string::npos) << "the packed code equals the plain code";
    archive[32 + 5000] = static_cast<char>(archive[32 + 5000] ^ 0x40);
    tw::test::WriteFile(work / "riscv.7z", archive);
    const auto run = Run7z(work / "riscv.7z", UN7Z_TEST);
    ASSERT_EQ(run.entries.size(), 1u);
    EXPECT_EQ(run.entries[0].processResult, UN7Z_BAD_DATA);
}

// A name that would drive a terminal or start a line of its own is handed out as it is
// written: with "_" for each control character.
TEST_F(Un7zTest, ControlCharactersInNamesBecomeVisible) {
    fs::remove_all(src);
    tw::test::WriteFile(src / "line\nbreak\x1b[2J.txt", "x");
    const fs::path out = work / "out";
    fs::create_directories(out);
    const auto run = Run7z(Make("names.7z", ""), UN7Z_EXTRACT, out);
    ASSERT_EQ(run.entries.size(), 1u);
    EXPECT_EQ(run.entries[0].name, "line_break_[2J.txt");
    EXPECT_EQ(run.entries[0].processResult, UN7Z_SUCCESS);
    EXPECT_EQ(tw::test::ReadFile(out / "line_break_[2J.txt"), "x");
}

} // namespace
