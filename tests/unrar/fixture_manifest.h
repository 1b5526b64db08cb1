#pragma once

#include <QCryptographicHash>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tw::test {

// MANIFEST.txt of the shared RAR fixtures: "[archive]" sections of "md5 size path", "- dir path"
// (a folder, or a link the reference extraction followed), "ERROR path: reason" and "warn: ..."
// lines.
struct Reference {
    std::map<std::string, std::string> files; // path -> md5
    std::vector<std::string> folders;
    std::vector<std::string> failing;
};

std::map<std::string, Reference> ReadManifest(const std::filesystem::path& file);
// The md5 the manifest gives for `path` in the section of `archive`, or empty.
std::string ReferenceMd5(const std::map<std::string, Reference>& manifest,
                         const std::string& archive, const std::string& path);

// As the manifest writes them: lower-case hex.
inline std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

} // namespace tw::test
