#include "support/fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tw::test {

std::filesystem::path SourceDir() {
    return TW_SOURCE_DIR;
}
std::filesystem::path BinDir() {
    return TW_BIN_DIR;
}

std::filesystem::path SharedFixtures(const std::string& sub) {
    const auto dir = SourceDir().parent_path() / "shared" / "fixtures" / sub;
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path{};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> ExtractedTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // Lexically: relative() would resolve a link to its target's name.
        const std::string name = item.path().lexically_relative(folder).string();
        if (item.is_symlink()) {
            found[name] = "link to " + fs::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            found[name] = "/";
        } else {
            const std::string bytes = ReadFile(item.path());
            found[name] = std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return found;
}

int OpenFilesIn(const std::filesystem::path& folder, int pid) {
    namespace fs = std::filesystem;
    int count = 0;
    const std::string process = pid == 0 ? "self" : std::to_string(pid);
    for (const auto& fd : fs::directory_iterator("/proc/" + process + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.rfind(folder.string() + "/", 0) == 0 &&
            !fs::is_directory(fd.path(), error))
            ++count;
    }
    return count;
}

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

} // namespace tw::test
