#include "history/visible_text.h"

#include <algorithm>

namespace {

constexpr char16_t kControlPictures = 0x2400; // "␀" .. "␟"
constexpr char16_t kDeletePicture = 0x2421;   // "␡"
constexpr char16_t kReplacement = 0xFFFD;

bool IsHiddenFormatting(char16_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The character shown for `c`: itself unless it is a control or a hidden formatting character.
char16_t Shown(char16_t c) {
    if (c < 0x20)
        return static_cast<char16_t>(kControlPictures + c);
    if (c == 0x7F)
        return kDeletePicture;
    return IsHiddenFormatting(c) ? kReplacement : c;
}

} // namespace

QString VisibleText(const QString& text) {
    // Nearly every text is visible as it is: it is shared, not copied, unless a character changes.
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7F) // printable ASCII, most of every text
            return false;
        return c.isSurrogate() || Shown(unit) != unit;
    });
    if (first == text.cend())
        return text;
    QString shown = text;
    for (auto c = shown.begin() + (first - text.cbegin()); c != shown.end(); ++c) {
        // A lone surrogate is a byte of a file name that is no UTF-8 (platform/path_bytes.h).
        if (c->isHighSurrogate() && c + 1 != shown.end() && (c + 1)->isLowSurrogate())
            ++c;
        else
            *c = QChar(c->isSurrogate() ? kReplacement : Shown(c->unicode()));
    }
    return shown;
}
