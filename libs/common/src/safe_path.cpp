/*
 * Turns archive entry names into relative paths that cannot leave the destination, and checks link
 * targets the same way. Both split on either kind of slash through Parts, which drops empty and
 * "." parts.
 */
#include "twlib/safe_path.h"

#include <vector>

namespace twlib {
namespace {

std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsAbsolute(std::string_view path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

constexpr char kReplacement = '_';

} // namespace

std::string VisibleName(std::string_view entryName) {
    std::string out;
    out.reserve(entryName.size());
    for (std::size_t i = 0; i < entryName.size(); ++i) {
        const auto byte = static_cast<unsigned char>(entryName[i]);
        // Control bytes and UTF-8 encoded C1 controls (two bytes each) become one underscore
        // apiece, so "a" ESC "b" gives "a_b".
        const bool c0 = (byte >= 0x01 && byte < 0x20) || byte == 0x7F;
        const bool c1 = byte == 0xC2 && i + 1 < entryName.size() &&
                        static_cast<unsigned char>(entryName[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(entryName[i + 1]) <= 0x9F;
        if (c1)
            ++i;
        out += c0 || c1 ? kReplacement : entryName[i];
    }
    return out;
}

std::optional<std::string> SafeRelativePath(std::string_view entryName) {
    // Absolute paths, drive letters and an embedded NUL are refused before anything is rewritten.
    if (IsAbsolute(entryName) || HasDriveLetter(entryName) ||
        entryName.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string visible = VisibleName(entryName);
    std::string joined;
    for (const auto part : Parts(visible)) {
        // Any ".." part is refused, wherever it sits.
        if (part == "..")
            return std::nullopt;
        // Parts rejoin with "/": "a\./b//c" gives "a/b/c".
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    // A name of only separators and dots, such as "./", leaves nothing and is refused.
    if (joined.empty())
        return std::nullopt;
    return joined;
}

bool NamesDestinationItself(std::string_view entryName) {
    // True for relative names such as "." or "./" that hold no part.
    return !entryName.empty() && !IsAbsolute(entryName) && !HasDriveLetter(entryName) &&
           entryName.find('\0') == std::string_view::npos && Parts(entryName).empty();
}

bool LinkTargetStaysInside(std::string_view linkPath, std::string_view target) {
    if (target.empty() || IsAbsolute(target) || HasDriveLetter(target))
        return false;
    auto resolved = Parts(linkPath);
    if (resolved.empty())
        return false;
    // The target resolves from the link's folder, so the link's own last part is popped.
    resolved.pop_back();
    // Link "a/l" with target "../b" ends at "b" and passes, while "../../b" steps above the
    // destination and fails.
    for (const auto part : Parts(target)) {
        if (part != "..") {
            resolved.push_back(part);
        } else if (resolved.empty()) {
            return false;
        } else {
            resolved.pop_back();
        }
    }
    return true;
}

} // namespace twlib
