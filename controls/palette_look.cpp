/*
 * Computes the sRGB relative luminance and contrast ratio of colours. These decide whether a
 * palette is an ordinary light one, and pick a readable text colour. Colours are also blended
 * channel by channel.
 */
#include "controls/palette_look.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

// A light theme's text on its window stays below this; high-contrast themes reach about 21.
constexpr double kHighContrast = 19.0;
// Luminance above which a window or base colour counts as light, on RelativeLuminance's 0-to-1
// scale.
constexpr double kLightBackground = 0.6;

// Undoes the sRGB transfer curve for one channel in 0..1: a straight piece near black, a power
// curve above it.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    // The 0.05 added to each side keeps the ratio finite for black: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool UsesClassicColours(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::WindowText);
    return RelativeLuminance(window) > kLightBackground &&
           RelativeLuminance(base) > kLightBackground &&
           RelativeLuminance(text) < RelativeLuminance(window) &&
           ContrastRatio(text, window) < kHighContrast;
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// When the preferred colour falls short of kReadableContrast, black or white is taken, whichever
// has the higher ratio; a tie goes to black.
QColor ReadableOn(const QColor& background, const QColor& preferred) {
    if (ContrastRatio(preferred, background) >= kReadableContrast)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
