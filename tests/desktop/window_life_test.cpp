// The real program under a window manager: hiding the window for the tray, or while its window
// flags change, never ends the program; only closing does, and closing still saves.
#include "desktop/desktop_program.h"
#include "settings/settings_store.h"
#include "support/core_application.h"

#include <gtest/gtest.h>

namespace {

using tw::test::DesktopProgram;
using tw::test::PollUntil;
using tw::test::SavedPlacement;
using tw::test::VirtualDesktop;

class WindowLifeTest : public testing::Test {
protected:
    void SetUp() override { tw::test::EnsureCoreApplication(); }
};

TEST_F(WindowLifeTest, TrayAndAlwaysOnTopKeepTheProgramUntilItIsClosed) {
    const VirtualDesktop desktop(true);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    DesktopProgram program(desktop);
    QString window = program.Window();
    ASSERT_FALSE(window.isEmpty());
    // The first start's placement: 360 × 310, centred above the tray's panel.
    const QRect area = desktop.WorkArea();
    ASSERT_EQ(area, QRect(0, 0, 1280, 870));
    const QRect placed(460, 280, 360, 310);
    // Restoring shows the saved placement again, and the toggles keep it.
    const auto expectPlaced = [&](const char* after) {
        PollUntil([&] { return desktop.FrameRect(window) == placed; });
        EXPECT_EQ(program.SettledFrame(window), placed) << after;
    };
    expectPlaced("start");

    const auto minimiseToTray = [&] {
        desktop.Tool(u"xdotool"_qs, {u"windowminimize"_qs, window});
        QStringList icon;
        EXPECT_TRUE(PollUntil([&] {
            icon = program.OtherWindows(window);
            return icon.size() == 1 && !desktop.IsViewable(window);
        }));
        EXPECT_TRUE(program.Running());
        return icon.value(0);
    };

    desktop.Click(minimiseToTray(), {5, 5}, 1, 2);
    EXPECT_TRUE(PollUntil([&] { return desktop.IsViewable(window); })) << "double click";
    EXPECT_TRUE(PollUntil([&] { return program.OtherWindows(window).isEmpty(); }));
    expectPlaced("double click");

    const QString icon = minimiseToTray();
    desktop.Click(icon, {5, 5});
    ASSERT_TRUE(PollUntil([&] { return program.OtherWindows(window).size() == 2; }))
        << "the tray menu opens";
    desktop.Keys({u"r"_qs});
    EXPECT_TRUE(PollUntil([&] { return desktop.IsViewable(window); })) << "&Restore";
    expectPlaced("&Restore");

    for (const bool above : {true, false}) {
        ASSERT_TRUE(program.ToggleAlwaysOnTop(window)) << above;
        ASSERT_TRUE(PollUntil([&] {
            window = program.Window();
            return !window.isEmpty() && desktop.IsAbove(window) == above;
        })) << above;
        EXPECT_TRUE(program.Running());
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Stay On Top"_qs, 9),
                  above ? 1u : 0u);
        expectPlaced(above ? "on top" : "not on top");
    }

    EXPECT_EQ(program.Close(window), 0);
    EXPECT_EQ(SavedPlacement(), placed);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey + u"\\LoadOnRun"_qs, u"0"_qs, 0), 1u);
}

TEST_F(WindowLifeTest, RestoringFromTheTrayMenuOfARightClickKeepsTheProgram) {
    const VirtualDesktop desktop(true);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    DesktopProgram program(desktop);
    const QString window = program.Window();
    ASSERT_FALSE(window.isEmpty());
    // The icon's window went away inside its own click: it did not end the program every
    // time, so it goes round a few times.
    for (int round = 1; round <= 5; ++round) {
        desktop.Tool(u"xdotool"_qs, {u"windowminimize"_qs, window});
        QString icon;
        ASSERT_TRUE(PollUntil([&] {
            const QStringList others = program.OtherWindows(window);
            icon = others.value(0);
            return others.size() == 1 && !desktop.IsViewable(window);
        })) << round;
        // An icon just docked may not take the click yet.
        ASSERT_TRUE(PollUntil([&] {
            desktop.Click(icon, {5, 5}, 3);
            return PollUntil([&] { return program.OtherWindows(window).size() == 2; }, 1500);
        })) << "the tray menu opens, round " << round;
        desktop.Keys({u"r"_qs});
        ASSERT_TRUE(PollUntil([&] {
            return desktop.IsViewable(window) && program.OtherWindows(window).isEmpty();
        })) << "&Restore, round "
            << round;
        ASSERT_TRUE(program.Running()) << round;
    }
    EXPECT_EQ(program.Close(window), 0);
}

TEST_F(WindowLifeTest, WithoutATrayHostMinimisingIsAnOrdinaryMinimise) {
    const VirtualDesktop desktop(false);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    DesktopProgram program(desktop);
    const QString window = program.Window();
    ASSERT_FALSE(window.isEmpty());

    desktop.Tool(u"xdotool"_qs, {u"windowminimize"_qs, window});
    ASSERT_TRUE(PollUntil([&] { return !desktop.IsViewable(window); }));
    EXPECT_TRUE(program.OtherWindows(window).isEmpty());
    EXPECT_TRUE(program.Running());
    desktop.Tool(u"wmctrl"_qs, {u"-i"_qs, u"-a"_qs, window});
    ASSERT_TRUE(PollUntil([&] { return desktop.IsViewable(window); }));
    const QRect beforeClose = program.SettledFrame(window);

    EXPECT_EQ(program.Close(window), 0);
    EXPECT_EQ(SavedPlacement(), beforeClose);
}

} // namespace
