#pragma once

#include <QColor>

class QPalette;

// The owner-drawn controls keep their classic colours, chosen for dark text on light
// backgrounds, only under a palette of that kind; under a dark or a high-contrast palette they
// paint with the palette's own roles, which the theme has made readable.

// The contrast ratio of two colours as accessibility guidelines define it: from 1 (the same
// luminance) to 21 (black on white).
double ContrastRatio(const QColor& first, const QColor& second);

// Light backgrounds with dark text, and no more contrast than an ordinary light theme has.
bool UsesClassicColours(const QPalette& palette);

// `preferred` when it stands out from `background` as guidelines ask of text (4.5:1), else
// black or white, whichever stands out more.
QColor ReadableOn(const QColor& background, const QColor& preferred);
inline constexpr double kReadableContrast = 4.5;

// Between two colours: 0 gives `from`, 1 gives `to`.
QColor Mix(const QColor& from, const QColor& to, double share);
