#include "twlib/exclude_mask.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace twlib {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` with its code point in
// `cp`, or 0 when it is not one (a cut, overlong or surrogate sequence).
std::size_t DecodeUtf8(std::string_view text, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Freed when the library that holds it is unloaded, which the program does at every close.
struct UnicodeLocale {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    UnicodeLocale() = default;
    UnicodeLocale(const UnicodeLocale&) = delete;
    UnicodeLocale& operator=(const UnicodeLocale&) = delete;
    ~UnicodeLocale() {
        if (locale)
            freelocale(locale);
    }
};

// Unicode's simple lower-case mapping, the same whatever locale the process runs in; without
// the C.UTF-8 locale only A to Z are lowered.
char32_t Lowered(char32_t cp) {
    static const UnicodeLocale unicode;
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp - 'A' + 'a' : cp;
    return unicode.locale
               ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode.locale))
               : cp;
}

// One element per character, lowered; a byte that is no UTF-8 stands for itself, apart from
// every character.
std::u32string Folded(std::string_view text) {
    constexpr char32_t kRawByte = 0x110000;
    std::u32string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t length = DecodeUtf8(text, cp);
        if (length == 0) {
            cp = kRawByte + static_cast<unsigned char>(text.front());
            length = 1;
        } else {
            cp = Lowered(cp);
        }
        out.push_back(cp);
        text.remove_prefix(length);
    }
    return out;
}

// name and mask come Folded.
bool MatchesFolded(std::u32string_view name, std::u32string_view mask) {
    std::size_t start = 0;
    while (start <= mask.size()) {
        const std::size_t star = std::min(mask.find(U'*', start), mask.size());
        const std::u32string_view piece = mask.substr(start, star - start);
        if (!piece.empty() && name.find(piece) != std::u32string_view::npos)
            return true;
        start = star + 1;
    }
    return false;
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    return MatchesFolded(Folded(name), Folded(mask));
}

bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks) {
    if (masks.empty())
        return false;
    const std::u32string folded = Folded(name);
    return std::any_of(masks.begin(), masks.end(), [&](const std::string& mask) {
        return MatchesFolded(folded, Folded(mask));
    });
}

std::vector<std::string> SplitMasks(std::string_view list, char separator) {
    std::vector<std::string> masks;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            masks.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return masks;
}

} // namespace twlib
