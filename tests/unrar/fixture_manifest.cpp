#include "fixture_manifest.h"

#include <fstream>
#include <sstream>

namespace tw::test {

std::map<std::string, Reference> ReadManifest(const std::filesystem::path& file) {
    std::map<std::string, Reference> manifest;
    std::ifstream in(file);
    std::string line;
    Reference* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            current = &manifest[line.substr(1, line.find(']') - 1)];
            continue;
        }
        if (current == nullptr || line.rfind("warn:", 0) == 0)
            continue;
        std::istringstream fields(line);
        std::string first, second;
        fields >> first;
        if (first == "ERROR") {
            fields >> second;
            current->failing.push_back(second.substr(0, second.size() - 1));
            continue;
        }
        fields >> second;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (second == "dir")
            current->folders.push_back(path);
        else
            current->files[path] = first;
    }
    return manifest;
}

std::string ReferenceMd5(const std::map<std::string, Reference>& manifest,
                         const std::string& archive, const std::string& path) {
    const auto section = manifest.find(archive);
    if (section == manifest.end())
        return {};
    const auto md5 = section->second.files.find(path);
    return md5 != section->second.files.end() ? md5->second : "";
}

} // namespace tw::test
