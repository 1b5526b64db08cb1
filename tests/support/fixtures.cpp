#include "support/fixtures.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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

std::size_t HoleBlockSize(const std::filesystem::path& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return 0;
    const auto probe = folder / ".hole-probe";
    const int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool holes = fd >= 0 && ftruncate(fd, 1 << 20) == 0 && lseek(fd, 0, SEEK_DATA) < 0;
    if (fd >= 0)
        close(fd);
    std::filesystem::remove(probe);
    return holes ? static_cast<std::size_t>(info.st_blksize) : 0;
}

std::uint64_t DataFrom(const std::filesystem::path& file, std::uint64_t offset) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string());
    const off_t data = lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    const int error = errno;
    const off_t size = lseek(fd, 0, SEEK_END);
    close(fd);
    return static_cast<std::uint64_t>(data < 0 && error == ENXIO ? size : data);
}

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

} // namespace tw::test
