#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twlib {

// The entry name with every control character (0x01-0x1F, 0x7F, and U+0080-U+009F in UTF-8)
// replaced by "_", as a file system that refuses them maps them: such a name can neither
// become a file name that drives a terminal nor start a line of its own in a report. The
// libraries hand out names in this form, so the replacement shows wherever the name does.
std::string VisibleName(std::string_view entryName);

// The entry name as a relative path with "/" between its parts, or nothing when the name would
// leave the destination: absolute names, drive letters, ".." parts, NUL bytes, or no name at all.
// Backslashes count as separators, "." parts are dropped and control characters become
// visible as in VisibleName.
std::optional<std::string> SafeRelativePath(std::string_view entryName);

// Whether the entry name, such as "./", names the destination folder itself: a folder entry so
// named is there already, and nothing is to be made of it.
bool NamesDestinationItself(std::string_view entryName);

// Whether a symbolic link stored at `linkPath` (a SafeRelativePath result) with `target` resolves,
// by its text alone, to a place inside the destination.
bool LinkTargetStaysInside(std::string_view linkPath, std::string_view target);

} // namespace twlib
