/*
 * Checks where the main dialog appears and what it saves. A pure clamp pulls a rectangle back
 * inside a desktop area with a 50-pixel margin. The dialog tests write Left, Top, Width, Height or
 * Minimized under the WindowPos key, build and start a MainDialog, and compare its frame geometry.
 * Each dialog test runs after the fixture has ensured an application and marked the start as not
 * the first. One test also confirms that no two visible direct children overlap at the minimum
 * size.
 */
#include "app/main_dialog.h"
#include "platform/desktop_geometry.h"
#include "ui_support/ui_test_support.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

const QString kPlacement = kProgramKey + u"\\WindowPos"_qs;

// The left and top margins apply to any coordinate under 50, but the right and bottom ones apply
// only once the window passes the edge. {900, 700} ends at 1000 - 50 - 360 = 590 and 800 - 50 -
// 310 = 440, while {630, 480} reaches 990 and 790, still inside, and stays.
TEST(ClampToDesktop, KeepsFiftyPixelsFromEveryEdgeItCrosses) {
    const QSize desktop(1000, 800);
    struct Case {
        int x, y;
        QPoint expected;
    };
    const Case cases[] = {
        {100, 100, {100, 100}}, // inside
        {10, 20, {50, 50}},     // left of and above the margin
        {900, 700, {590, 440}}, // over the right and bottom edges
        {630, 480, {630, 480}}, // within the margin but not over the edge
        {-1, -5, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ClampToDesktop(360, 310, c.x, c.y, desktop),
                  QRect(c.expected, QSize(360, 310)))
            << c.x << "," << c.y;
    // An area that starts below a panel at the top and ends above one at the bottom.
    const QRect area(0, 30, 1000, 740);
    // The margins count from the area's own edges: the top becomes 30 + 50 = 80, and the bottom
    // limit is 30 + 740 - 50 - 310 = 410.
    EXPECT_EQ(platform::ClampToDesktop(360, 310, 10, 10, area), QRect(50, 80, 360, 310));
    EXPECT_EQ(platform::ClampToDesktop(360, 310, 900, 700, area), QRect(590, 410, 360, 310));
}

class PlacementTest : public testing::Test {
protected:
    void SetUp() override {
        tw::test::EnsureApplication();
        tw::test::MarkNotFirstStart();
    }
};

TEST_F(PlacementTest, ShowingAppliesTheSavedPlacementClamped) {
    const QSize desktop = platform::DesktopSize();
    struct Case {
        std::optional<int> left, top, width, height;
        QRect expected;
    };
    // With nothing saved, the default 360 by 310 window is centred and then clamped. Saved sizes
    // are kept unless larger than the desktop less 100 pixels each way. A window overhanging the
    // bottom-right corner moves back to 450 and 350 pixels from it.
    const Case cases[] = {
        {{},
         {},
         {},
         {},
         platform::ClampToDesktop(360, 310, desktop.width() / 2 - 180, desktop.height() / 2 - 155,
                                  desktop)},
        {10, 20, 300, 250, {50, 50, 300, 250}},
        {desktop.width() - 100,
         desktop.height() - 100,
         400,
         300,
         {desktop.width() - 450, desktop.height() - 350, 400, 300}},
        // Saved on a larger screen or at a smaller scale: fitted inside this one.
        {0, 0, 5000, 4000, {50, 50, desktop.width() - 100, desktop.height() - 100}},
    };
    for (const Case& c : cases) {
        // The key is emptied for every case so values from the previous one cannot leak in.
        SettingsStore(HKEY_LOCAL_MACHINE, kPlacement).DeleteTree();
        const auto write = [](const QString& name, std::optional<int> value) {
            // An absent value is left unwritten, so the dialog finds it missing rather than zero.
            if (value)
                WriteDword(HKEY_LOCAL_MACHINE, kPlacement, name,
                           static_cast<std::uint32_t>(*value));
        };
        write(u"Left"_qs, c.left);
        write(u"Top"_qs, c.top);
        write(u"Width"_qs, c.width);
        write(u"Height"_qs, c.height);
        MainDialog dialog({});
        dialog.Start();
        EXPECT_EQ(dialog.frameGeometry(), c.expected) << c.expected.x();
    }
}

TEST_F(PlacementTest, MinusOneOrMinimizedLeavesTheWindowWhereItIs) {
    // 0xFFFFFFFF is the DWORD for -1; Top is set to 77 so the check fails if any saved value were
    // applied.
    for (const auto& [name, value] : {std::pair{u"Left"_qs, 0xFFFFFFFFu}, {u"Minimized"_qs, 1u}}) {
        SettingsStore(HKEY_LOCAL_MACHINE, kPlacement).DeleteTree();
        WriteDword(HKEY_LOCAL_MACHINE, kPlacement, u"Top"_qs, 77);
        WriteDword(HKEY_LOCAL_MACHINE, kPlacement, name, value);
        MainDialog dialog({});
        // Moved before Start so there is a known position for Start to leave alone.
        dialog.move(5, 6);
        const QSize before = dialog.size();
        dialog.Start();
        EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(5, 6)) << name.toStdString();
        EXPECT_EQ(dialog.size(), before);
    }
}

TEST_F(PlacementTest, AtItsSmallestSizeNoControlCoversAnother) {
    MainDialog dialog({});
    dialog.Start();
    // Qt will not shrink a widget below its minimum size, so asking for 1 by 1 lands exactly on
    // it, as the assertion confirms.
    dialog.resize(1, 1);
    ASSERT_EQ(dialog.size(), dialog.minimumSize());
    for (const bool history : {false, true}) {
        dialog.SwitchView(history);
        QList<QWidget*> shown;
        // Only direct children visible to the dialog count, so controls hidden by the other view
        // are skipped.
        for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control->isVisibleTo(&dialog))
                shown << control;
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString() << (history ? " (history)" : "");
    }
}

TEST_F(PlacementTest, ANegativeCoordinateReadsBackAsItself) {
    MainDialog dialog({});
    dialog.Start();
    dialog.move(-1, 40);
    // Closing stores the placement; read back as an int, the unsigned stored Left must give -1
    // again.
    dialog.close();
    EXPECT_EQ(static_cast<int>(ReadDword(HKEY_LOCAL_MACHINE, kPlacement, u"Left"_qs, 0)), -1);
}

} // namespace
