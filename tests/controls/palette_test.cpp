// The owner-drawn button and menu under a dark and a high-contrast palette: they paint with the
// palette's roles, and every text stands out from what it is painted on by 4.5:1 at least, read
// off the painted pixels.
#include "controls/my_menu.h"
#include "controls/static_button.h"
#include "pictures.h"
#include "ui_support/palettes.h"
#include "ui_support/ui_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// A palette, with a name to show in failure messages.
struct Theme {
    const char* name;
    QPalette palette;
};

QList<Theme> Themes() {
    return {{"dark", tw::test::DarkPalette()}, {"high contrast", tw::test::HighContrastPalette()}};
}

// The smallest contrast ratio that InkContrast may return for any text.
constexpr double kReadable = 4.5;

TEST(OwnerDrawnUnderThemes, ButtonsPaintThePaletteAndTheirTextStandsOut) {
    tw::test::EnsureApplication();
    for (const Theme& theme : Themes()) {
        // The palette stays in force for one pass of the loop, so each theme's widgets are built
        // and grabbed under that palette alone.
        const tw::test::ApplicationPalette applied(theme.palette);
        QWidget window;
        window.resize(120, 50);
        auto* button = new CStaticButton(u"&Extract All"_qs, &window);
        button->setGeometry(10, 10, 90, 26);
        // The main window's own colours for its buttons suit only a light palette.
        button->SetNormalFrameColour(QColor(125, 158, 212));
        button->SetNormalBackgroundColour(QColor(232, 232, 232));
        window.show();
        // The button rectangle less 2 pixels on each side, which leaves out the frame. For the 90
        // by 26 button, this is 86 by 22 starting at (2, 2).
        const QRect inside = button->rect().adjusted(2, 2, -2, -2);

        const QImage normal = button->grab().toImage();
        // Although a light grey fill was set, pixel (3, 3), just inside the frame, must show the
        // palette's Button colour.
        EXPECT_EQ(normal.pixelColor(3, 3), theme.palette.color(QPalette::Button)) << theme.name;
        EXPECT_GE(tw::test::InkContrast(normal, inside), kReadable) << theme.name;

        // A synthetic move inside the button starts its hover look.
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), button->mapToGlobal(QPointF(20, 10)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
        ASSERT_TRUE(button->IsHovering());
        const QImage hovering = button->grab().toImage();
        // While hovering, the fill must switch to the palette's Highlight colour.
        EXPECT_EQ(hovering.pixelColor(3, 3), theme.palette.color(QPalette::Highlight))
            << theme.name;
        EXPECT_GE(tw::test::InkContrast(hovering, inside), kReadable) << theme.name;
    }
}

TEST(OwnerDrawnUnderThemes, MenuItemsPaintThePaletteAndTheirTextStandsOut) {
    tw::test::EnsureApplication();
    for (const Theme& theme : Themes()) {
        const tw::test::ApplicationPalette applied(theme.palette);
        QWidget owner;
        CMyMenu menu(&owner);
        QAction* plain = menu.AppendItem(u"&Add File(s)"_qs, 1);
        plain->setIcon(tw::test::SolidIcon(QColor(200, 30, 30)));
        QAction* shortcut = menu.AppendItem(u"&Restore\tCtrl+R"_qs, 2);
        QAction* checked = menu.AppendItem(u"&Details"_qs, 3, 0, CMyMenu::Checked);
        menu.AppendSubMenu(u"&File View"_qs)->AppendItem(u"L&ist"_qs, 4);
        menu.ensurePolished();
        menu.adjustSize();
        // The null entry comes first, so every item is also checked with nothing selected.
        for (QAction* selected : {static_cast<QAction*>(nullptr), plain, shortcut, checked}) {
            menu.setActiveAction(selected);
            const QImage picture = menu.grab().toImage();
            for (QAction* item : menu.actions()) {
                const QRect r = menu.actionGeometry(item);
                // The text area, right of the icon band, inside the selection frame.
                const QRect text(r.left() + 30, r.top() + 1, r.width() - 32, r.height() - 2);
                // Only the selected item is drawn on a selection colour, so every other item must
                // show Base at its text corner.
                if (item != selected) {
                    EXPECT_EQ(picture.pixelColor(text.topLeft()),
                              theme.palette.color(QPalette::Base))
                        << theme.name << " " << item->text().toStdString();
                }
                EXPECT_GE(tw::test::InkContrast(picture, text), kReadable)
                    << theme.name << " " << item->text().toStdString()
                    << (item == selected ? " selected" : "");
            }
        }
    }
}

} // namespace
