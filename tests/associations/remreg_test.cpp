// "/remreg" run as the real program: it ends by itself without a window and leaves no trace.
#include "app/startup.h"
#include "desktop_fixture.h"
#include "platform/registry.h"
#include "platform/shell_link.h"
#include "settings/associations.h"
#include "settings/send_to_link.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "ui_support/ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using platform::registry::KeyExists;
using platform::registry::Root;

// What the user had chosen by hand before any registering; after /remreg the list must read
// exactly these bytes again.
const QByteArray kListBefore = "# chosen by hand\n[Default Applications]\n"
                               "application/zip=ark.desktop;\ntext/plain=gedit.desktop;\n";

// Puts every kind of registration in place before /remreg: associations for four extensions, the
// Send To launchers, and an Added Associations section that names the program by two ids.
void RegisterEverything() {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    tw::test::WriteBytes(tw::test::MimeAppsPath(), kListBefore);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Overwrite"_qs, 1);
    // Held across the associations so that any message box they open is taken by the watcher and
    // does not stop the test.
    const tw::test::ModalWatcher watcher;
    for (const QString& extension : {u".zip"_qs, u".rar"_qs, u".ace"_qs, u".jar"_qs})
        AssociateExtension(extension);
    CreateShellLink(u"/opt/tw/tamblewick"_qs, kSendToLinkName, u"Tamblewick"_qs);
    // The check must hold for an upper case extension too, as it does after removal further down.
    ASSERT_TRUE(IsAssociated(u".ZIP"_qs));
    // The packaged entry chosen in the file manager, by its present id and by its earlier one.
    QFile list(tw::test::MimeAppsPath());
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("\n[Added Associations]\n"
               "application/zip=tamblewick.desktop;net.tamblewick.tamblewick.desktop;\n");
}

struct Session {
    const char* name;
    bool offscreen; // else no display at all
};

TEST(RemReg, EndsAtOnceWithoutAWindowAndLeavesNoTrace) {
    tw::test::EnsureApplication();
    // Each session registers afresh, because the run before removed everything.
    for (const Session session : {Session{"no display", false}, Session{"offscreen", true}}) {
        SCOPED_TRACE(session.name);
        RegisterEverything();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, the first session has no display at all; the second
        // names the offscreen platform itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (session.offscreen)
            environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString((tw::test::BinDir() / "tamblewick").string()),
                      {u"/remreg"_qs});
        // A window would keep the program running until someone closed it.
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // Standard error must hold no message tagged with the program's name.
        EXPECT_FALSE(program.readAllStandardError().contains("tamblewick:"));

        EXPECT_FALSE(KeyExists(Root::LocalMachine, "Software\\Tamblewick"));
        EXPECT_FALSE(KeyExists(Root::ClassesRoot, "Tamblewick"));
        // .zip points back to ark.desktop, the entry it had before the program took it.
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u".zip"_qs, {}, {}), u"ark.desktop"_qs);
        EXPECT_FALSE(IsAssociated(u".ZIP"_qs));
        // The user's lines come back byte for byte, and the appended Added Associations section is
        // gone.
        EXPECT_EQ(tw::test::ReadBytes(tw::test::MimeAppsPath()), kListBefore);
        EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));
        EXPECT_FALSE(tw::test::ReadBytes(tw::test::DataPath(u"applications/mimeinfo.cache"_qs))
                         .contains("tamblewick"));
        for (const QString& path : platform::shell::SendToLinkPaths(kSendToLinkName))
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// Returns the program's exit code, or -1 when it has not finished within 30 seconds.
int RunRemReg() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString((tw::test::BinDir() / "tamblewick").string()),
                  {u"/remreg"_qs});
    return program.waitForFinished(30000) ? program.exitCode() : -1;
}

// What the program brought into being and left empty goes; what the user had stays, empty or
// not.
TEST(RemReg, TakesAwayTheFilesAndFoldersItMadeAndEmptied) {
    tw::test::EnsureApplication();
    // A folder the user already had; /remreg must keep it even though it is empty.
    const QString kept = tw::test::DataPath(u"nautilus/scripts"_qs);
    QDir().mkpath(kept);
    {
        const tw::test::ModalWatcher watcher;
        AssociateExtension(u".zip"_qs);
        AssociateExtension(u".rar"_qs);
    }
    CreateShellLink(u"/opt/tw/tamblewick"_qs, kSendToLinkName, u"Tamblewick"_qs);
    ASSERT_TRUE(QFileInfo::exists(tw::test::MimeAppsPath()));

    ASSERT_EQ(RunRemReg(), 0);
    // The list and the folders made for launchers and associations are empty after removal, so
    // they must be gone.
    for (const QString& gone : {tw::test::MimeAppsPath(), tw::test::DataPath(u"applications"_qs),
                                tw::test::DataPath(u"Thunar"_qs), tw::test::DataPath(u"kio"_qs),
                                tw::test::DataPath(u"nemo"_qs), tw::test::ConfigPath(u"Thunar"_qs)})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    EXPECT_TRUE(QFileInfo(kept).isDir());
    // nautilus stays because it still holds the kept scripts folder.
    EXPECT_TRUE(QFileInfo(tw::test::DataPath(u"nautilus"_qs)).isDir());
}

TEST(RemReg, OnlyTheSwitchItselfCounts) {
    EXPECT_TRUE(AsksToRemoveRegistration({u"/remreg"_qs}));
    // The switch counts at any position among the arguments.
    EXPECT_TRUE(AsksToRemoveRegistration({u"/tmp/a.zip"_qs, u"/remreg"_qs}));
    // Paths here begin with "/": a folder named remreg must not wipe the settings.
    EXPECT_FALSE(AsksToRemoveRegistration({u"/remreg/a.zip"_qs}));
    EXPECT_FALSE(AsksToRemoveRegistration({u"/home/me/remreg.zip"_qs}));
    // Matching is case sensitive, so the upper case form is not the switch.
    EXPECT_FALSE(AsksToRemoveRegistration({u"/REMREG"_qs}));
}

} // namespace
