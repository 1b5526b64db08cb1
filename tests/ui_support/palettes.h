#pragma once

#include <QPalette>
#include <QRect>

class QImage;

namespace tw::test {

// The two palettes the program must stay readable under: dark grey with white text, as many
// dark themes have it, and white on black with a bright highlight, as high-contrast themes.
QPalette DarkPalette();
QPalette HighContrastPalette();

// Sets the Fusion style and `palette` on the application while it lives; the previous style and
// palette return afterwards.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette);
    ~ApplicationPalette();

private:
    QString previousStyle_;
    QPalette previous_;
};

// The contrast of text painted in `area` against its background, read off the pixels: the
// background is the area's most common colour, the text the pixel farthest from it.
double InkContrast(const QImage& picture, const QRect& area);

} // namespace tw::test
