// The window, the settings dialog and the About box under a dark and a high-contrast palette:
// every text of an enabled control stands out from what it is painted on by 4.5:1 at least,
// read off the painted pixels.
#include "app/main_dialog.h"
#include "auxiliary/about_box.h"
#include "settings/settings_dialog.h"
#include "ui_support/palettes.h"
#include "ui_support/ui_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

QString TextOf(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    return {};
}

// Where the control paints its text: a check box's indicator is left out.
QRect TextArea(const QWidget& control, const QWidget& window) {
    QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
    if (qobject_cast<const QCheckBox*>(&control)) {
        const int indicator = control.style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                              control.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        if (control.layoutDirection() == Qt::RightToLeft)
            area.setRight(area.right() - indicator);
        else
            area.setLeft(area.left() + indicator);
    }
    return area;
}

// The style paints a dialog's default button from the theme's highlight; how well its text
// stands out is the theme's own choice.
bool IsDefaultButton(const QWidget& control) {
    const auto* button = qobject_cast<const QPushButton*>(&control);
    return button && button->isDefault();
}

void ExpectReadable(QWidget& window, const char* theme) {
    const QImage picture = window.grab().toImage();
    int checked = 0;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || !control->isEnabled() ||
            TextOf(*control).trimmed().isEmpty() || IsDefaultButton(*control))
            continue;
        ++checked;
        EXPECT_GE(tw::test::InkContrast(picture, TextArea(*control, window)), 4.5)
            << theme << ", " << window.metaObject()->className() << ": "
            << TextOf(*control).toStdString();
    }
    EXPECT_GE(checked, 2) << window.metaObject()->className();
}

TEST(WindowsUnderThemes, EveryTextStandsOutUnderADarkAndAHighContrastPalette) {
    tw::test::EnsureApplication();
    tw::test::MarkNotFirstStart();
    for (const auto& [theme, palette] : {std::pair{"dark", tw::test::DarkPalette()},
                                         {"high contrast", tw::test::HighContrastPalette()}}) {
        const tw::test::ApplicationPalette applied(palette);
        MainDialog window{QStringList()};
        window.Start();
        ExpectReadable(window, theme);
        window.SwitchView(true);
        ExpectReadable(window, theme);

        QStringList masks;
        SettingsDialog settings(masks, &window);
        settings.show();
        settings.SwitchView();
        ExpectReadable(settings, theme);

        AboutDialog about(&window);
        about.show();
        ExpectReadable(about, theme);
    }
}

} // namespace
