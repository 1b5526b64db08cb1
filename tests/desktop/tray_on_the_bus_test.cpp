// On an X desktop whose panel shows tray icons on the bus (KDE and others on X11), the real
// program's icon is a StatusNotifierItem there rather than a docked window: the window manager's
// minimise takes the window to it, the icon's click brings it back, and "_Exit" of the menu the
// panel shows ends the program.
#include "desktop/desktop_program.h"
#include "desktop/status_notifier_panel.h"
#include "support/core_application.h"
#include "support/scoped_environment.h"
#include "ui_support/ui_test_support.h"

#include <gtest/gtest.h>

namespace {

using tw::test::DesktopProgram;
using tw::test::PollUntil;
using tw::test::StatusNotifierPanel;
using tw::test::VirtualDesktop;

// A session bus of the test's own, so that no panel of the user's session is met.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon_.start(u"dbus-daemon"_qs,
                      {u"--session"_qs, u"--nofork"_qs, u"--print-address=1"_qs});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

TEST(TrayOnTheBus, TheMinimiseGoesToThePanelWhoseClickAndMenuAnswer) {
    tw::test::EnsureCoreApplication();
    const PrivateSessionBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "no session bus (dbus-daemon)";
    const tw::test::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    StatusNotifierPanel panel;
    ASSERT_TRUE(panel.Ready());
    const VirtualDesktop desktop(false);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    DesktopProgram program(desktop);
    const QString window = program.Window();
    ASSERT_FALSE(window.isEmpty());

    desktop.Tool(u"xdotool"_qs, {u"windowminimize"_qs, window});
    const QString item = panel.NextItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon registers with the panel";
    EXPECT_TRUE(PollUntil([&] { return !desktop.IsViewable(window); }));
    EXPECT_TRUE(program.OtherWindows(window).isEmpty()) << "no icon window of its own";
    const StatusNotifierPanel::Item shown = StatusNotifierPanel::Properties(item);
    EXPECT_FALSE(shown.title.isEmpty());
    EXPECT_EQ(shown.toolTip, u"Tamblewick"_qs);
    EXPECT_TRUE(shown.iconWidth > 0 || !shown.iconName.isEmpty());

    StatusNotifierPanel::Activate(item);
    EXPECT_TRUE(PollUntil([&] { return desktop.IsViewable(window); })) << "Activate";
    EXPECT_TRUE(program.Running());

    desktop.Tool(u"xdotool"_qs, {u"windowminimize"_qs, window});
    const QString again = panel.NextItem();
    ASSERT_FALSE(again.isEmpty());
    const QString menu = StatusNotifierPanel::Properties(again).menu;
    const std::map<QString, int> items = StatusNotifierPanel::MenuItems(again, menu);
    ASSERT_TRUE(items.count(u"_Exit"_qs)) << menu.toStdString();
    StatusNotifierPanel::ClickMenuItem(again, menu, items.at(u"_Exit"_qs));
    EXPECT_TRUE(tw::test::WaitUntil([&] { return !program.Running(); }, 10000)) << "_Exit";
}

} // namespace
