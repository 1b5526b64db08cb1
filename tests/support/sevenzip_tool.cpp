#include "support/sevenzip_tool.h"

#include "support/fixtures.h"

#include <cstdlib>
#include <random>

namespace tw::test {

namespace fs = std::filesystem;

void WriteSampleTree(const fs::path& folder) {
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
    WriteFile(folder / "text.txt", text);
    std::mt19937 random(29);
    std::string noise(70000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    WriteFile(folder / "bin/random.bin", noise);
    // Calls and jumps with nearby targets, as compiled code has them, between runs of opcodes.
    std::string code;
    for (int i = 0; code.size() < 120000; ++i) {
        code += "\x55\x48\x89\xE5\x48\x83\xEC\x10";
        code += static_cast<char>(i % 3 == 0 ? 0xE8 : 0xE9);
        const std::uint32_t target = static_cast<std::uint32_t>(random() % 4096);
        for (int b = 0; b < 4; ++b)
            code += static_cast<char>(target >> (8 * b));
        code += "\x0F\x84\x10\x00\x00\x00\xC9\xC3";
    }
    WriteFile(folder / "bin/code.exe", code);
    WriteFile(folder / "empty.txt", "");
    fs::create_directories(folder / "empty folder");
    WriteFile(folder / "deep/er/nested \xC3\xA4.txt", "nested\n");
    fs::create_symlink("text.txt", folder / "link");
}

bool Make7z(const fs::path& archive, const fs::path& folder, const std::string& switches) {
    const std::string command = "cd '" + folder.string() + "' && 7zz a -bso0 -bsp0 -snl " +
                                switches + " '" + archive.string() + "' . >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool SevenZipHasMethod(const std::string& name) {
    return std::system(("7zz i 2>/dev/null | grep -qw '" + name + "'").c_str()) == 0;
}

} // namespace tw::test
