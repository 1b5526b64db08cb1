// Associations on the store and on the desktop, with real files in the test's XDG folders.
#include "desktop_fixture.h"
#include "platform/module_path.h"
#include "settings/associations.h"
#include "settings/settings_store.h"
#include "support/scoped_environment.h"
#include "ui_support/ui_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using tw::test::MimeAppsPath;
using tw::test::ReadBytes;
using tw::test::WriteBytes;

// The value under an extension's key that holds the class it had before the program took it.
const QString kSave = u"Tamblewick Save"_qs;
// Whole message texts, tabs and line break included, compared exactly with what the boxes said.
const QString kAssociated = u"Tamblewick is now associated with\t\nZIP archives."_qs;
const QString kRemoved = u"File association has been removed.\t"_qs;

// "<missing>" as the fallback tells a value that is absent from one that is an empty string.
QString ClassOf(const QString& extension) {
    return ReadString(HKEY_CLASSES_ROOT, extension, {}, u"<missing>"_qs);
}

QString BackupOf(const QString& extension) {
    return ReadString(HKEY_CLASSES_ROOT, extension, kSave, u"<missing>"_qs);
}

QString Program() {
    return QString::fromStdString(platform::ModuleFilePath());
}

class Associations : public testing::Test {
protected:
    void SetUp() override { tw::test::EnsureApplication(); }

    // Runs `action` while message boxes are recorded and closed.
    QStringList MessagesOf(const std::function<void()>& action) {
        // Every box shown during the action must be titled Error, success messages included; the
        // texts come back in the order shown.
        tw::test::ModalWatcher watcher;
        action();
        for (const auto& box : watcher.Boxes())
            EXPECT_EQ(box.title, u"Error"_qs);
        return watcher.Texts();
    }
};

// RegisterProgId writes the icon beside the program, an empty AlwaysShowExt value (the fallback
// "x" would show its absence) and no default value for the class itself. It writes an open verb
// and an extract verb whose commands quote the program's path and pass %1, the extract one adding
// /auto. The extract verb's own key has no default value, and no desktop entry exists before any
// type is associated.
TEST_F(Associations, RegisterProgIdWritesTheClassKeyAndAssociatingOurOwnHiddenEntry) {
    RegisterProgId();
    const QString folder = QFileInfo(Program()).absolutePath() + u'/';
    const QString open = u'"' + Program() + u"\" %1"_qs;
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Tamblewick\\DefaultIcon"_qs, {}, {}),
              folder + u"twfileicon.ico,0"_qs);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Tamblewick"_qs, u"AlwaysShowExt"_qs, u"x"_qs),
              u""_qs);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Tamblewick"_qs, {}, u"<missing>"_qs),
              u"<missing>"_qs);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Tamblewick\\shell\\open"_qs, {}, {}),
              u"Open with Tamblewick"_qs);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Tamblewick\\shell\\open\\command"_qs, {}, {}), open);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT,
                         u"Tamblewick\\shell\\Extract with &Tamblewick\\command"_qs, {}, {}),
              open + u" /auto"_qs);
    EXPECT_FALSE(platform::registry::QueryValue(platform::registry::Root::ClassesRoot,
                                                "Tamblewick\\shell\\Extract with &Tamblewick", ""));
    // An entry that opens nothing would be a menu entry of its own.
    EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));

    // The first association writes our hidden entry, its Exec using %F and an extract action that
    // adds /auto.
    MessagesOf([] { AssociateExtension(u".zip"_qs); });
    const QString exec = u"Exec=\""_qs + Program() + u"\" %F"_qs;
    const QStringList lines =
        QString::fromUtf8(ReadBytes(tw::test::ProgramEntryPath())).split(u'\n');
    for (const QString& line :
         {u"[Desktop Entry]"_qs, u"Type=Application"_qs, u"Name=Tamblewick"_qs,
          u"NoDisplay=true"_qs, u"Icon="_qs + folder + u"twfileicon.svg"_qs, exec,
          u"[Desktop Action extract]"_qs, u"Name=Extract with Tamblewick"_qs, exec + u" /auto"_qs})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
}

// The packaged entry, of the id "net.tamblewick.tamblewick.desktop", is the menu's: associating
// never touches it. One an earlier version wrote under the packaged entry's earlier id
// "tamblewick.desktop" gives way to our own, the defaults naming it too.
TEST_F(Associations, ThePackagedEntrysIdIsLeftToTheMenu) {
    // The packaged entry must come through association and removal byte for byte, and our own
    // entry is gone once the only association is removed.
    const QString packagedPath =
        tw::test::DataPath(u"applications/net.tamblewick.tamblewick.desktop"_qs);
    const QByteArray packaged = "[Desktop Entry]\nType=Application\nName=Tamblewick\n"
                                "Comment=Extract many archives\nIcon=tamblewick\n"
                                "Exec=tamblewick %F\nKeywords=unzip;\n";
    WriteBytes(packagedPath, packaged);
    MessagesOf([] {
        AssociateExtension(u".zip"_qs);
        RemoveAssociation(u".zip"_qs, true);
    });
    EXPECT_EQ(ReadBytes(packagedPath), packaged);
    EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));

    // An entry under the earlier id, named as the default, already counts as associated.
    // Associating another type deletes that file, renames it in the list to our own entry, and
    // makes our entry claim the zip type it had.
    const QString earlierPath = tw::test::DataPath(u"applications/tamblewick.desktop"_qs);
    WriteBytes(earlierPath, "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Tamblewick\n"
                            "Icon=/opt/tw/twfileicon.svg\nTryExec=/opt/tw/tamblewick\n"
                            "Exec=\"/opt/tw/tamblewick\" %F\nMimeType=application/zip;\n");
    WriteBytes(MimeAppsPath(), "[Default Applications]\napplication/zip=tamblewick.desktop;\n");
    EXPECT_TRUE(IsAssociated(u".ZIP"_qs));
    MessagesOf([] { AssociateExtension(u".jar"_qs); });
    EXPECT_FALSE(QFileInfo::exists(earlierPath));
    EXPECT_EQ(ReadBytes(packagedPath), packaged);
    EXPECT_TRUE(IsAssociated(u".ZIP"_qs));
    EXPECT_TRUE(ReadBytes(MimeAppsPath())
                    .startsWith("[Default Applications]\n"
                                "application/zip=tamblewick-associations.desktop;\n"));
    EXPECT_TRUE(ReadBytes(tw::test::ProgramEntryPath()).contains("application/zip;"));
}

// Users' lists naming the packaged entry by its earlier id, "tamblewick.desktop", name the renamed
// entry once the package has renamed it: at the start and at every association the user changes,
// in every list the desktop reads.
TEST_F(Associations, ListsNamingThePackagedEntrysEarlierIdFollowTheRename) {
    // GNOME makes gnome-mimeapps.list the desktop's own list, beside the common mimeapps.list.
    const tw::test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", u"GNOME"_qs);
    const QString packaged = u"applications/net.tamblewick.tamblewick.desktop"_qs;
    const QString earlier = u"applications/tamblewick.desktop"_qs;
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Tamblewick\n"
                             "Icon=tamblewick\nExec=tamblewick %F\n";
    const QByteArray common = "[Default Applications]\napplication/zip=tamblewick.desktop;\n"
                              "text/plain=gedit.desktop;\n\n[Added Associations]\n"
                              "application/zip=ark.desktop;tamblewick.desktop;\n";
    const QByteArray own = "[Default Applications]\napplication/x-ace=tamblewick.desktop;\n";
    // At the start and on associating .jar, every mention of the earlier id in both lists becomes
    // the packaged id. The new .jar defaults are appended to the common list's Default
    // Applications section. While an entry of the earlier id is still installed it still resolves,
    // so neither list changes.
    const struct {
        const char* name;
        bool earlierStillInstalled; // the user's own copy of the earlier menu entry, say
        std::function<void()> update;
        QByteArray commonAfter, ownAfter;
    } cases[] = {
        {"at the start", false, [] { CarryOverEarlierDesktopIds(); },
         "[Default Applications]\napplication/zip=net.tamblewick.tamblewick.desktop;\n"
         "text/plain=gedit.desktop;\n\n[Added Associations]\n"
         "application/zip=ark.desktop;net.tamblewick.tamblewick.desktop;\n",
         "[Default Applications]\napplication/x-ace=net.tamblewick.tamblewick.desktop;\n"},
        {"associating another type", false,
         [this] { MessagesOf([] { AssociateExtension(u".jar"_qs); }); },
         "[Default Applications]\napplication/zip=net.tamblewick.tamblewick.desktop;\n"
         "text/plain=gedit.desktop;\n"
         "application/x-java-archive=tamblewick-associations.desktop;\n"
         "application/java-archive=tamblewick-associations.desktop;\n\n[Added Associations]\n"
         "application/zip=ark.desktop;net.tamblewick.tamblewick.desktop;\n",
         "[Default Applications]\napplication/x-ace=net.tamblewick.tamblewick.desktop;\n"},
        {"an entry of the earlier id still installed", true, [] { CarryOverEarlierDesktopIds(); },
         common, own},
    };
    // Each case starts from the same files: the packaged entry, the earlier one only where the
    // case installs it, and both lists as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tw::test::DataPath(packaged), entry);
        QFile::remove(tw::test::DataPath(earlier));
        if (c.earlierStillInstalled)
            WriteBytes(tw::test::DataPath(earlier), entry);
        WriteBytes(MimeAppsPath(), common);
        WriteBytes(tw::test::ConfigPath(u"gnome-mimeapps.list"_qs), own);
        c.update();
        EXPECT_EQ(ReadBytes(MimeAppsPath()), c.commonAfter);
        EXPECT_EQ(ReadBytes(tw::test::ConfigPath(u"gnome-mimeapps.list"_qs)), c.ownAfter);
        // Both types stay associated in every case, whether the lists name the earlier or the
        // packaged id.
        EXPECT_TRUE(IsAssociated(u".ZIP"_qs));
        EXPECT_TRUE(IsAssociated(u".ACE"_qs));
        EXPECT_EQ(ReadBytes(tw::test::DataPath(packaged)), entry);
    }
}

// Desktops fall back to any entry that claims a type, so ours claims only what is ours.
TEST_F(Associations, TheDesktopEntryClaimsExactlyTheAssociatedTypes) {
    // Returns the entry's first MimeType line, or an empty string when there is none.
    const auto mimeTypeLine = [] {
        for (const QString& line :
             QString::fromUtf8(ReadBytes(tw::test::ProgramEntryPath())).split(u'\n'))
            if (line.startsWith(u"MimeType="_qs))
                return line;
        return QString();
    };
    // The very first association, before any entry of ours exists, already claims the type.
    MessagesOf([] { AssociateExtension(u".zip"_qs); });
    EXPECT_EQ(mimeTypeLine(), u"MimeType=application/zip;"_qs);
    MessagesOf([] { AssociateExtension(u".jar"_qs); });
    // .jar brings two type names, appended after the zip type in association order.
    EXPECT_EQ(mimeTypeLine(),
              u"MimeType=application/zip;application/x-java-archive;application/java-archive;"_qs);
    MessagesOf([] { RemoveAssociation(u".zip"_qs, true); });
    EXPECT_EQ(mimeTypeLine(), u"MimeType=application/x-java-archive;application/java-archive;"_qs);
    MessagesOf([] { RemoveAssociation(u".jar"_qs, true); });
    // After both removals no entry remains, even once RegisterProgId has run again.
    RegisterProgId();
    EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));
}

// Without a previous class, the backup is an empty string, told apart from a missing value.
// Removal with false reports kRemoved, leaves the class empty and deletes the backup. The list,
// which held only our default, ends up with no bytes at all.
TEST_F(Associations, WithoutAnyPreviousClassTheRoundTripLeavesAnEmptyClass) {
    EXPECT_FALSE(IsAssociated(u".ZIP"_qs));
    EXPECT_EQ(MessagesOf([] { AssociateExtension(u".zip"_qs); }), QStringList(kAssociated));
    EXPECT_EQ(ClassOf(u".zip"_qs), u"Tamblewick"_qs);
    EXPECT_EQ(BackupOf(u".zip"_qs), u""_qs);
    EXPECT_TRUE(IsAssociated(u".ZIP"_qs));
    EXPECT_EQ(ReadBytes(MimeAppsPath()),
              "[Default Applications]\napplication/zip=tamblewick-associations.desktop;\n");

    EXPECT_EQ(MessagesOf([] { RemoveAssociation(u".zip"_qs, false); }), QStringList(kRemoved));
    EXPECT_EQ(ClassOf(u".zip"_qs), u""_qs);
    EXPECT_EQ(BackupOf(u".zip"_qs), u"<missing>"_qs);
    EXPECT_FALSE(IsAssociated(u".ZIP"_qs));
    EXPECT_EQ(ReadBytes(MimeAppsPath()), "");
}

// The backup keeps the desktop's previous default, the first id in the list. Our entry goes in
// front of the others, and removal brings the list back byte for byte, comment and section order
// included.
TEST_F(Associations, TheDesktopsPreviousDefaultComesBackAndOtherContentStays) {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    const QByteArray before = "# mine\n[Added Associations]\napplication/zip=ark.desktop;\n\n"
                              "[Default Applications]\napplication/zip=ark.desktop;x.desktop;\n"
                              "text/plain=gedit.desktop;\n";
    WriteBytes(MimeAppsPath(), before);

    MessagesOf([] { AssociateExtension(u".zip"_qs); });
    EXPECT_EQ(BackupOf(u".zip"_qs), u"ark.desktop"_qs);
    EXPECT_TRUE(
        ReadBytes(MimeAppsPath())
            .contains("application/zip=tamblewick-associations.desktop;ark.desktop;x.desktop;\n"));

    MessagesOf([] { RemoveAssociation(u".zip"_qs, false); });
    EXPECT_EQ(ReadBytes(MimeAppsPath()), before);
    EXPECT_EQ(ClassOf(u".zip"_qs), u"ark.desktop"_qs);
}

// A class already in the store is backed up and put back, and the backup value is deleted.
TEST_F(Associations, AStoredForeignClassIsBackedUpAndGivenBack) {
    WriteString(HKEY_CLASSES_ROOT, u".rar"_qs, {}, u"WinRAR"_qs);
    MessagesOf([] { AssociateExtension(u".rar"_qs); });
    EXPECT_EQ(BackupOf(u".rar"_qs), u"WinRAR"_qs);
    MessagesOf([] { RemoveAssociation(u".rar"_qs, false); });
    EXPECT_EQ(ClassOf(u".rar"_qs), u"WinRAR"_qs);
    EXPECT_EQ(BackupOf(u".rar"_qs), u"<missing>"_qs);
}

// The second association backs up our own class, so removal leaves an empty class; the desktop
// list still returns to ark.desktop alone.
TEST_F(Associations, AssociatingTwiceBacksUpOurClassButTheDesktopKeepsItsDefault) {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    WriteBytes(MimeAppsPath(), "[Default Applications]\napplication/zip=ark.desktop;\n");
    MessagesOf([] {
        AssociateExtension(u".zip"_qs);
        AssociateExtension(u".zip"_qs);
    });
    EXPECT_EQ(BackupOf(u".zip"_qs), u"Tamblewick"_qs);
    MessagesOf([] { RemoveAssociation(u".zip"_qs, true); });
    EXPECT_EQ(ClassOf(u".zip"_qs), u""_qs);
    EXPECT_EQ(ReadBytes(MimeAppsPath()), "[Default Applications]\napplication/zip=ark.desktop;\n");
}

// Removing a type the program doesn't hold changes neither the store nor the list; with false it
// still reports removal, and with true it stays silent.
TEST_F(Associations, RemovingAForeignAssociationChangesNothingButStillSaysSo) {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/x-ace"_qs);
    const QByteArray list = "[Default Applications]\napplication/x-ace=ark.desktop;\n";
    WriteBytes(MimeAppsPath(), list);
    WriteString(HKEY_CLASSES_ROOT, u".ace"_qs, {}, u"WinAce"_qs);

    EXPECT_EQ(MessagesOf([] { RemoveAssociation(u".ace"_qs, false); }), QStringList(kRemoved));
    EXPECT_TRUE(MessagesOf([] { RemoveAssociation(u".ace"_qs, true); }).isEmpty());
    EXPECT_EQ(ClassOf(u".ace"_qs), u"WinAce"_qs);
    EXPECT_EQ(BackupOf(u".ace"_qs), u"<missing>"_qs);
    EXPECT_EQ(ReadBytes(MimeAppsPath()), list);
}

// IsAssociated reads the list each time. With ark.desktop first the type is not ours, and removal
// then leaves the list untouched although our id is still named in it.
TEST_F(Associations, IsAssociatedFollowsAChangeMadeOnTheDesktop) {
    MessagesOf([] { AssociateExtension(u".jar"_qs); });
    EXPECT_TRUE(IsAssociated(u".JAR"_qs));

    // The desktop's settings made another program the default.
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/x-java-archive"_qs);
    const QByteArray changed =
        "[Default "
        "Applications]\napplication/x-java-archive=ark.desktop;tamblewick-associations.desktop;\n"
        "application/java-archive=ark.desktop;\n";
    WriteBytes(MimeAppsPath(), changed);
    EXPECT_FALSE(IsAssociated(u".JAR"_qs));
    MessagesOf([] { RemoveAssociation(u".jar"_qs, true); });
    EXPECT_EQ(ReadBytes(MimeAppsPath()), changed);

    // And made us the default again.
    WriteBytes(
        MimeAppsPath(),
        "[Default Applications]\napplication/x-java-archive=tamblewick-associations.desktop;\n");
    EXPECT_TRUE(IsAssociated(u".JAR"_qs));
}

// The desktop reads "$desktop-mimeapps.list" for each name in XDG_CURRENT_DESKTOP before the
// common list, where the program writes.
TEST_F(Associations, ADefaultInTheDesktopsOwnListComesFirst) {
    // "ubuntu:GNOME" shows that every name in the colon-separated variable is tried, so
    // gnome-mimeapps.list still counts. A list for a desktop not named is ignored, a default
    // naming an uninstalled entry is skipped, and within one list a later line replaces an earlier
    // one.
    const struct {
        const char* name;
        QString desktops;
        QString ownList;
        QByteArray ownContent;
        bool associated;
    } cases[] = {
        {"another program", u"ubuntu:GNOME"_qs, u"gnome-mimeapps.list"_qs,
         "[Default Applications]\napplication/zip=ark.desktop;\n", false},
        {"the first desktop's list", u"KDE"_qs, u"kde-mimeapps.list"_qs,
         "[Default Applications]\napplication/zip=ark.desktop;\n", false},
        {"another desktop's list", u"GNOME"_qs, u"kde-mimeapps.list"_qs,
         "[Default Applications]\napplication/zip=ark.desktop;\n", true},
        {"a program that is not installed", u"GNOME"_qs, u"gnome-mimeapps.list"_qs,
         "[Default Applications]\napplication/zip=gone.desktop;\n", true},
        {"an earlier line overridden by a later one", u"GNOME"_qs, u"gnome-mimeapps.list"_qs,
         "[Default Applications]\napplication/zip=ark.desktop;\n"
         "application/zip=tamblewick-associations.desktop;\n",
         true},
    };
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Associated afresh in each case and removed at its end, while the case's desktop is still
        // set, so no case inherits another's state.
        MessagesOf([] { AssociateExtension(u".zip"_qs); });
        const tw::test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.desktops);
        WriteBytes(tw::test::ConfigPath(c.ownList), c.ownContent);
        EXPECT_EQ(IsAssociated(u".ZIP"_qs), c.associated);
        QFile::remove(tw::test::ConfigPath(c.ownList));
        MessagesOf([] { RemoveAssociation(u".zip"_qs, true); });
    }
}

// Removal deletes our id's line from the desktop's own list too, keeping the lines of other types.
TEST_F(Associations, RemovalTakesTheProgramOutOfTheDesktopsOwnListToo) {
    const tw::test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", u"GNOME"_qs);
    const QString own = tw::test::ConfigPath(u"gnome-mimeapps.list"_qs);
    WriteBytes(own, "[Default Applications]\napplication/zip=tamblewick-associations.desktop;\n"
                    "text/plain=gedit.desktop;\n");
    MessagesOf([] { AssociateExtension(u".zip"_qs); });
    EXPECT_TRUE(IsAssociated(u".ZIP"_qs));
    MessagesOf([] { RemoveAssociation(u".zip"_qs, true); });
    EXPECT_FALSE(IsAssociated(u".ZIP"_qs));
    EXPECT_EQ(ReadBytes(own), "[Default Applications]\ntext/plain=gedit.desktop;\n");
}

// Either name of the RAR type counts; the system's own name is looked at first.
TEST_F(Associations, EitherNameOfTheRarTypeTellsTheDefault) {
    // ark.desktop claims the system's name application/vnd.rar. While only x-rar names a default,
    // ours counts, but a default under vnd.rar takes precedence.
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/vnd.rar"_qs);
    MessagesOf([] { AssociateExtension(u".rar"_qs); });
    WriteBytes(MimeAppsPath(),
               "[Default Applications]\napplication/x-rar=tamblewick-associations.desktop;\n");
    EXPECT_TRUE(IsAssociated(u".RAR"_qs));
    WriteBytes(MimeAppsPath(),
               "[Default Applications]\napplication/x-rar=tamblewick-associations.desktop;\n"
               "application/vnd.rar=ark.desktop;\n");
    EXPECT_FALSE(IsAssociated(u".RAR"_qs));
}

// Each type is written under all its names, two for RAR and two for JAR.
TEST_F(Associations, EveryNameOfTheTypeGetsTheProgram) {
    MessagesOf([] {
        AssociateExtension(u".rar"_qs);
        AssociateExtension(u".jar"_qs);
    });
    const QByteArray list = ReadBytes(MimeAppsPath());
    for (const char* type : {"application/vnd.rar", "application/x-rar", "application/java-archive",
                             "application/x-java-archive"})
        EXPECT_TRUE(list.contains(QByteArray(type) + "=tamblewick-associations.desktop;\n"))
            << type;
}

// RemoveAllRegistration shows no message and deletes the program's key, WindowPos beneath it
// included, and the class key. It returns each extension to its backup: .zip to the desktop
// default it held, .rar to an empty class, .ace to WinAce. .jar, never associated, stays without a
// value, every backup is deleted, the list comes back byte for byte and our entry is gone.
TEST_F(Associations, RemoveAllRegistrationGivesEverythingBackQuietly) {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    const QByteArray before = "[Default Applications]\napplication/zip=ark.desktop;\n";
    WriteBytes(MimeAppsPath(), before);
    WriteString(HKEY_CLASSES_ROOT, u".ace"_qs, {}, u"WinAce"_qs);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Overwrite"_qs, 1);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey + u"\\WindowPos"_qs, u"Left"_qs, 5);
    MessagesOf([] {
        for (const QString& extension : {u".zip"_qs, u".rar"_qs, u".ace"_qs})
            AssociateExtension(extension);
    });

    EXPECT_TRUE(MessagesOf([] { RemoveAllRegistration(); }).isEmpty());
    EXPECT_FALSE(platform::registry::KeyExists(platform::registry::Root::LocalMachine,
                                               "Software\\Tamblewick"));
    EXPECT_FALSE(
        platform::registry::KeyExists(platform::registry::Root::ClassesRoot, "Tamblewick"));
    EXPECT_EQ(ClassOf(u".zip"_qs), u"ark.desktop"_qs);
    EXPECT_EQ(ClassOf(u".rar"_qs), u""_qs);
    EXPECT_EQ(ClassOf(u".ace"_qs), u"WinAce"_qs);
    EXPECT_EQ(ClassOf(u".jar"_qs), u"<missing>"_qs);
    for (const QString& extension : {u".zip"_qs, u".rar"_qs, u".ace"_qs})
        EXPECT_EQ(BackupOf(extension), u"<missing>"_qs);
    EXPECT_EQ(ReadBytes(MimeAppsPath()), before);
    EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));
}

// Unlike RemoveAssociation after a change on the desktop, RemoveAllRegistration takes our id out
// of the list even when another program comes first, and puts the stored class back.
TEST_F(Associations, RemoveAllRegistrationAfterTheDesktopChoseAnotherProgram) {
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    WriteString(HKEY_CLASSES_ROOT, u".zip"_qs, {}, u"WinZip"_qs);
    MessagesOf([] { AssociateExtension(u".zip"_qs); });
    const QByteArray changed =
        "[Default Applications]\napplication/zip=ark.desktop;tamblewick-associations.desktop;\n";
    WriteBytes(MimeAppsPath(), changed);

    EXPECT_TRUE(MessagesOf([] { RemoveAllRegistration(); }).isEmpty());
    EXPECT_EQ(ClassOf(u".zip"_qs), u"WinZip"_qs);
    EXPECT_EQ(BackupOf(u".zip"_qs), u"<missing>"_qs);
    EXPECT_EQ(ReadBytes(MimeAppsPath()), "[Default Applications]\napplication/zip=ark.desktop;\n");
    EXPECT_FALSE(QFileInfo::exists(tw::test::ProgramEntryPath()));
}

// Each run of the desktop's cache tool costs the user a wait.
TEST_F(Associations, TheDesktopsCacheIsRenewedOncePerAction) {
    // Another program's entry keeps the folder worth indexing after ours has gone.
    tw::test::InstallOtherApplication(u"ark.desktop"_qs, u"application/zip"_qs);
    // A script named update-desktop-database, placed first on PATH, appends run to a log, so each
    // call of the tool is counted.
    const QString log = tw::test::DataPath(u"tool-runs.log"_qs);
    const QString tools = tw::test::DataPath(u"tools"_qs);
    WriteBytes(tools + u"/update-desktop-database"_qs,
               "#!/bin/sh\necho run >> '" + log.toUtf8() + "'\n");
    QFile::setPermissions(tools + u"/update-desktop-database"_qs,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const tw::test::ScopedEnvironment path("PATH", tools + u':' + qEnvironmentVariable("PATH"));
    const auto runs = [&](const std::function<void()>& action) {
        QFile::remove(log);
        MessagesOf(action);
        return ReadBytes(log).count("run");
    };
    EXPECT_EQ(runs([] { RegisterProgId(); }), 1);
    EXPECT_EQ(runs([] { AssociateExtension(u".zip"_qs); }), 1);
    EXPECT_EQ(runs([] { AssociateExtension(u".rar"_qs); }), 1);
    EXPECT_EQ(runs([] { RemoveAssociation(u".zip"_qs, false); }), 1);
    // Removing .zip a second time changes nothing on the desktop, so the tool doesn't run.
    EXPECT_EQ(runs([] { RemoveAssociation(u".zip"_qs, false); }), 0);
    EXPECT_EQ(runs([] { RemoveAllRegistration(); }), 1);
}

// What GNOME's file manager asks: which application opens the type now.
TEST_F(Associations, TheDesktopOpensTheTypeWithTheProgramOnlyWhileAssociated) {
    // This first call only learns whether gio is installed; found reports it.
    bool found = false;
    tw::test::GioDefaultFor(u"application/zip"_qs, &found);
    if (!found)
        GTEST_SKIP() << "gio is not installed";
    MessagesOf([] {
        AssociateExtension(u".zip"_qs);
        AssociateExtension(u".jar"_qs);
    });
    EXPECT_EQ(tw::test::GioDefaultFor(u"application/zip"_qs, &found),
              u"tamblewick-associations.desktop"_qs);
    EXPECT_EQ(tw::test::GioDefaultFor(u"application/x-java-archive"_qs, &found),
              u"tamblewick-associations.desktop"_qs);
    // Once .zip is removed, gio no longer names our entry for it.
    MessagesOf([] { RemoveAssociation(u".zip"_qs, true); });
    EXPECT_NE(tw::test::GioDefaultFor(u"application/zip"_qs, &found),
              u"tamblewick-associations.desktop"_qs);
}

} // namespace
