// On a Wayland desktop without X (run by under_wayland.sh): the real program starts natively,
// its password prompt and settings dialog open without bringing it down, it extracts, takes
// hand-overs, minimises and restores, closes and starts again; where it cannot place its window
// it keeps the size and saves no position, and "&Always On Top", which cannot work there, says
// so. With a panel that shows tray icons on the bus (StatusNotifierItem) the window goes to the
// tray and comes back through the panel's click and menu; without one, minimising stays a
// minimise and "&Exit" is in the window menu.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "desktop/status_notifier_panel.h"
#include "engines/password_dialog.h"
#include "history/history_list.h"
#include "platform/window_platform.h"
#include "reporting/run_state.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {

namespace fs = std::filesystem;
using tw::test::StatusNotifierPanel;

const QString kPlacement = kProgramKey + u"\\WindowPos"_qs;
constexpr std::uint32_t kUnset = 0xDEADu;

// An archive of one file "a.txt" holding "hello", with the password given (none: plain), in a
// folder of its own.
fs::path WriteZip(const std::string& name, const std::string& password) {
    const fs::path folder = tw::test::Work() / (name + "-source");
    fs::create_directories(folder);
    tw::test::WriteFile(folder / "a.txt", "hello\n");
    fs::create_directories(tw::test::Work() / name);
    const fs::path archive = tw::test::Work() / name / (name + ".zip");
    QStringList arguments = {u"-q"_qs};
    if (!password.empty())
        arguments << u"-P"_qs << QString::fromStdString(password);
    arguments << QString::fromStdString(archive.string()) << u"a.txt"_qs;
    QProcess zip;
    zip.setWorkingDirectory(QString::fromStdString(folder.string()));
    zip.start(u"zip"_qs, arguments);
    zip.waitForFinished();
    return archive;
}

// Extraction into each archive's own folder, so no folder is asked for.
void PrepareStore() {
    tw::test::MarkNotFirstStart();
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 1);
}

bool PositionSaved() {
    return ReadDword(HKEY_LOCAL_MACHINE, kPlacement, u"Left"_qs, kUnset) != kUnset ||
           ReadDword(HKEY_LOCAL_MACHINE, kPlacement, u"Top"_qs, kUnset) != kUnset;
}

bool Extracted(const fs::path& archive) {
    for (const fs::path& file :
         {archive.parent_path() / "a.txt", archive.parent_path() / archive.stem() / "a.txt"})
        if (fs::exists(file) && tw::test::ReadFile(file) == "hello\n")
            return true;
    return false;
}

// The real program, left to choose its platform itself; its Wayland requests are traced so
// the test sees which windows it opens.
class WaylandProgram {
public:
    explicit WaylandProgram(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_qs);
        environment.insert(u"WAYLAND_DEBUG"_qs, u"1"_qs);
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromStdString((tw::test::BinDir() / "tamblewick").string()),
                       arguments);
        process_.waitForStarted();
    }
    ~WaylandProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool ShowsWindow(const QString& title) {
        const QByteArray request = "set_title(\"" + title.toUtf8() + "\")";
        QElapsedTimer clock;
        clock.start();
        while (!trace_.contains(request) && Running() && clock.elapsed() < 15000) {
            process_.waitForReadyRead(100);
            trace_ += process_.readAllStandardError();
        }
        return trace_.contains(request);
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    // Ends it as the desktop's logout does; the exit code, or -1 when it did not end by itself.
    int Terminate() {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QByteArray trace_;
};

TEST(Wayland, TheRealProgramPromptsExtractsTakesHandOversAndCloses) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY")) << "no X server to fall back to";
    PrepareStore();
    const fs::path locked = WriteZip("locked", "secret");
    const fs::path plain = WriteZip("plain", "");
    {
        WaylandProgram program({QString::fromStdString(locked.string()), u"/auto"_qs});
        ASSERT_TRUE(program.ShowsWindow(u"Tamblewick 2.70"_qs));
        ASSERT_TRUE(program.ShowsWindow(u"Password"_qs));
        // The prompt's line edit paints at once, and the crash came with it.
        QThread::msleep(1500);
        ASSERT_TRUE(program.Running());

        QProcess second;
        second.start(QString::fromStdString((tw::test::BinDir() / "tamblewick").string()),
                     {QString::fromStdString(plain.string())});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 0) << "handed over";
        EXPECT_TRUE(program.Running());
        EXPECT_EQ(program.Terminate(), 0);
    }
    EXPECT_FALSE(PositionSaved());
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kPlacement, u"Width"_qs, kUnset), 360u);

    WaylandProgram program({QString::fromStdString(plain.string()), u"/auto"_qs});
    ASSERT_TRUE(program.ShowsWindow(u"Tamblewick 2.70"_qs));
    EXPECT_TRUE(tw::test::WaitUntil([&] { return Extracted(plain); }, 20000));
    EXPECT_EQ(program.Terminate(), 0);
    EXPECT_FALSE(PositionSaved());
}

// Qt's Wayland text input on a compositor without a seat crashed the first line edit that
// painted: the window starts with the environment the program's own start gives it.
void StartApplicationAsTheProgramDoes() {
    if (QCoreApplication::instance())
        return;
    const platform::window_platform::Choice choice = platform::window_platform::Choose();
    ASSERT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
    const platform::window_platform::StartEnvironment environment(choice);
    tw::test::EnsureApplication();
}

// Start, a hand-over from a second copy, a run with its password prompt answered and the
// settings dialog opened and closed, minimise and restore, close, and a start again of the real
// program; with a panel (the icon's click, its menu) or without one.
void RunTheWholeDay(StatusNotifierPanel* panel) {
    StartApplicationAsTheProgramDoes();
    ASSERT_EQ(QGuiApplication::platformName(), u"wayland"_qs);
    PrepareStore();
    const fs::path locked = WriteZip("locked", "secret");
    const fs::path plain = WriteZip("plain", "");

    std::map<QWidget*, QElapsedTimer> shown;
    QStringList seen;
    // Each dialog is answered once it has been up, and painted, for a moment.
    tw::test::ModalWatcher watcher([&](QWidget* dialog) {
        if (!shown[dialog].isValid()) {
            shown[dialog].start();
            seen << dialog->metaObject()->className();
            return;
        }
        if (shown[dialog].elapsed() < 700)
            return;
        if (auto* password = qobject_cast<PasswordDialog*>(dialog)) {
            password->findChild<QLineEdit*>()->setText(u"secret"_qs);
            password->accept();
        } else {
            static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
        }
    });
    {
        MainDialog window({});
        window.Start();
        QAction* alwaysOnTop = window.WindowMenu().ActionFor(ids::IDM_ALWAYSONTOP);
        EXPECT_FALSE(alwaysOnTop->isEnabled());
        EXPECT_FALSE(alwaysOnTop->toolTip().isEmpty());

        QProcess second;
        second.start(QString::fromStdString((tw::test::BinDir() / "tamblewick").string()),
                     {QString::fromStdString(plain.string())});
        EXPECT_TRUE(tw::test::WaitUntil(
            [&] { return second.state() == QProcess::NotRunning && second.exitCode() == 0; },
            10000))
            << "handed over";
        EXPECT_TRUE(tw::test::WaitUntil([&] { return window.ArchiveList().ItemCount() == 1; }));

        window.findChild<QPushButton*>(QString::number(ids::IDC_SETTINGS))->click();
        AddToArchiveList(QString::fromStdString(locked.string()), window.ArchiveList());
        window.findChild<QPushButton*>(QString::number(ids::IDC_EXTRACT_ALL))->click();
        EXPECT_TRUE(tw::test::WaitUntil(
            [&] { return window.StatusLine().text() == u" Done." && !RunInProgress; }, 20000));
        QStringList history;
        for (int row = 0; row < window.History().ItemCount(); ++row)
            history << window.History().ItemText(row, 0);
        EXPECT_TRUE(Extracted(locked)) << history.join(u'\n').toStdString();
        EXPECT_TRUE(Extracted(plain)) << history.join(u'\n').toStdString();

        // What the minimise button does on the title bar Qt draws (where the desktop draws none);
        // a minimise by the compositor alone is never told to the program on Wayland.
        const auto minimise = [&] { window.windowHandle()->setWindowState(Qt::WindowMinimized); };
        minimise();
        if (panel) {
            const QString item = panel->NextItem();
            ASSERT_FALSE(item.isEmpty()) << "the icon registers with the panel";
            EXPECT_TRUE(tw::test::WaitUntil([&] { return !window.isVisible(); }));
            const StatusNotifierPanel::Item shown = StatusNotifierPanel::Properties(item);
            EXPECT_FALSE(shown.title.isEmpty());
            EXPECT_EQ(shown.toolTip, u"Tamblewick"_qs);
            EXPECT_TRUE(shown.iconWidth > 0 || !shown.iconName.isEmpty());
            EXPECT_FALSE(shown.itemIsMenu);

            StatusNotifierPanel::Activate(item);
            EXPECT_TRUE(tw::test::WaitUntil([&] { return window.isVisible(); })) << "Activate";
            EXPECT_FALSE(window.Iconic());

            minimise();
            const QString again = panel->NextItem();
            ASSERT_FALSE(again.isEmpty());
            EXPECT_TRUE(tw::test::WaitUntil([&] { return !window.isVisible(); }));
            const QString menu = StatusNotifierPanel::Properties(again).menu;
            const std::map<QString, int> items = StatusNotifierPanel::MenuItems(again, menu);
            ASSERT_EQ(items.size(), 2u) << menu.toStdString();
            ASSERT_TRUE(items.count(u"_Restore"_qs));
            ASSERT_TRUE(items.count(u"_Exit"_qs));
            StatusNotifierPanel::ClickMenuItem(again, menu, items.at(u"_Restore"_qs));
            EXPECT_TRUE(tw::test::WaitUntil([&] { return window.isVisible(); })) << "_Restore";
            EXPECT_FALSE(window.TrayIconShown());

            minimise();
            const QString third = panel->NextItem();
            ASSERT_FALSE(third.isEmpty());
            StatusNotifierPanel::ContextMenu(third);
            EXPECT_TRUE(tw::test::WaitUntil([&] { return window.isVisible(); })) << "ContextMenu";
        } else {
            // No tray to go to: the window stays with the compositor, which restores it.
            EXPECT_FALSE(tw::test::WaitUntil([&] { return !window.isVisible(); }, 1500));
            EXPECT_FALSE(window.TrayIconShown());
            window.showNormal();
            EXPECT_TRUE(window.isVisible());
            const QList<QAction*> commands = window.WindowMenu().actions();
            EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const QAction* command) {
                return command->text() == u"&Exit" && command->isVisible();
            }));
        }
        EXPECT_FALSE(window.Iconic());
        window.close();
    }
    EXPECT_EQ(seen, QStringList({u"SettingsDialog"_qs, u"PasswordDialog"_qs}));
    EXPECT_FALSE(PositionSaved());

    fs::remove_all(plain.parent_path() / "plain");
    fs::remove(plain.parent_path() / "a.txt");
    WaylandProgram again({QString::fromStdString(plain.string()), u"/auto"_qs});
    ASSERT_TRUE(again.ShowsWindow(u"Tamblewick 2.70"_qs)) << "starts again";
    EXPECT_TRUE(tw::test::WaitUntil([&] { return Extracted(plain); }, 20000));
    EXPECT_EQ(again.Terminate(), 0);
}

TEST(Wayland, WithoutATrayHostTheWholeDayPasses) {
    RunTheWholeDay(nullptr);
}

// Runs in a process of its own: Qt decides once a process whether the tray is on the bus.
TEST(Wayland, WithTrayHostTheWholeDayPasses) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus (dbus-daemon)";
    StatusNotifierPanel panel;
    ASSERT_TRUE(panel.Ready());
    RunTheWholeDay(&panel);
}

} // namespace
