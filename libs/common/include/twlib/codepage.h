#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twlib {

// Whether the bytes are well-formed UTF-8 by their lead and continuation bytes.
bool IsValidUtf8(std::string_view text);

// Entry names of DOS-era archives are stored in an OEM code page; the file system wants UTF-8.
std::string Cp437ToUtf8(std::string_view text);
std::string Cp850ToUtf8(std::string_view text);

// A name in a code page of double-byte characters (CP932, Japanese Windows) can hold 0x5C, the
// backslash, as the second byte of a character; read as CP437 it would split into folders
// there. For a name holding such a byte (read as CP932 from its start) this gives the name in
// UTF-8: decoded as CP932, or, where it is no valid CP932, as CP437 with those bytes as "_".
// Nothing for every other name.
std::optional<std::string> NameWithDoubleByteBackslash(std::string_view text);

} // namespace twlib
