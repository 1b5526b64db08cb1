/*
 * Works out the name under which a compressed file holding a single file is extracted. The name
 * stored inside the compressed file comes first: its last path component, re-encoded from Latin-1
 * when it is not valid UTF-8, is used if twlib::SafeRelativePath accepts it and it is not empty.
 * Otherwise a known compressor ending is cut from the archive's own file name, and if that is
 * refused too the result is "data".
 */
#include "single_file_name.h"

#include "twlib/codepage.h"
#include "twlib/safe_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace unpack {
namespace {

// Splits on both "/" and "\\", so "a\\b/c.txt" gives "c.txt". A path that ends in a separator
// gives "".
std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// gzip stores names in Latin-1; most tools store whatever bytes the name had.
std::string Latin1ToUtf8(const std::string& text) {
    // Each byte from 0x80 up becomes two bytes, so 0xE9 becomes 0xC3 0xA9. Bytes below 0x80 are
    // copied unchanged.
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string FromArchiveName(const std::string& archivePath) {
    static const std::array<std::pair<const char*, const char*>, 17> kEndings = {{
        {".tgz", ".tar"},
        {".taz", ".tar"},
        {".tbz2", ".tar"},
        {".tbz", ".tar"},
        {".txz", ".tar"},
        {".tzst", ".tar"},
        {".tlz", ".tar"},
        {".gz", ""},
        {".bz2", ""},
        {".xz", ""},
        {".lzma", ""},
        {".zst", ""},
        {".lz4", ""},
        {".lz", ""},
        {".z", ""},
        {".gzip", ""},
        {".zstd", ""},
    }};
    // Endings are matched on a lowercased copy, but the cut is made in the original name, so
    // "Notes.TXT.GZ" gives "Notes.TXT". Because of the strict size test, a bare ".gz" keeps its
    // ending and falls through to the dot rule.
    const std::string name = LastPart(archivePath);
    const std::string lower = Lower(name);
    for (const auto& [ending, replacement] : kEndings) {
        const std::string_view end(ending);
        if (lower.size() > end.size() && lower.ends_with(end))
            return name.substr(0, name.size() - end.size()) + replacement;
    }
    // For an unknown ending, the last extension is dropped, so "image.bin" gives "image". A name
    // with no dot, or with its only dot at the front, gets ".out" appended, so "README" gives
    // "README.out" and ".gz" gives ".gz.out".
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name + ".out" : name.substr(0, dot);
}

} // namespace

std::string SingleFileName(const std::string& archivePath, const std::string& storedName) {
    std::string stored = LastPart(storedName);
    if (!twlib::IsValidUtf8(stored))
        stored = Latin1ToUtf8(stored);
    // An empty stored name (none in the header, or a path ending in a separator) is skipped even
    // if SafeRelativePath accepts it, so the archive's own name is used instead.
    if (const auto safe = twlib::SafeRelativePath(stored); safe && !stored.empty())
        return *safe;
    const std::string own = FromArchiveName(archivePath);
    if (const auto safe = twlib::SafeRelativePath(own))
        return *safe;
    return "data";
}

} // namespace unpack
