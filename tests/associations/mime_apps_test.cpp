// Editing the desktop's mimeapps.list: our lines change, nothing else does.
#include "desktop_fixture.h"
#include "platform/mime_apps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using platform::mime_apps::kDefaultApplications;
using platform::mime_apps::kRemovedAssociations;
using platform::mime_apps::MimeAppsList;

const QString kOurs = u"tamblewick.desktop"_qs;
const QString kZip = u"application/zip"_qs;

// One starting list; after names the bytes expected once the default is made and dropped again,
// and nullptr means the content itself must come back.
struct ListCase {
    const char* name;
    QByteArray content;
    const char* after = nullptr; // when not the content itself
};

// Lists as desktops and people leave them: comments, other sections and types, CRLF line ends,
// no final line break, our type already there with others' choices, or nothing at all.
const ListCase kLists[] = {
    {"empty", ""},
    {"other types only",
     "# chosen in the file manager\n[Default Applications]\ntext/plain=gedit.desktop;\n\n"
     "[Added Associations]\nimage/png=gimp.desktop;eog.desktop;\n"},
    {"our type taken",
     "[Added Associations]\napplication/zip=ark.desktop;\n\n[Default Applications]\n"
     "application/zip=org.gnome.FileRoller.desktop;ark.desktop;\n# keep "
     "me\ntext/plain=a.desktop\n"},
    {"crlf without final newline",
     "[Default Applications]\r\ntext/html = firefox.desktop\r\n\r\n[Added Associations]\r\n"
     "text/html=firefox.desktop"},
    {"our removal undone", "[Removed Associations]\napplication/zip=tamblewick.desktop;\n", ""},
    {"sections we add go again", "text=1\n", nullptr},
};

TEST(MimeApps, MakingAndDroppingTheDefaultGivesTheListBackByteForByte) {
    for (const ListCase& listCase : kLists) {
        SCOPED_TRACE(listCase.name);
        MimeAppsList list(listCase.content);
        // Others' choices, read before the edit, must follow ours after it: MakeDefault puts our
        // id in front of the line instead of replacing it.
        const QStringList before = list.Entries(kDefaultApplications, kZip);
        list.MakeDefault(kZip, kOurs);
        EXPECT_EQ(list.Entries(kDefaultApplications, kZip), QStringList(kOurs) + before);
        // Making the default also clears any removal of our id for that type, which the "our
        // removal undone" case starts with.
        EXPECT_FALSE(list.Entries(kRemovedAssociations, kZip).contains(kOurs));
        list.DropDefault(kZip, kOurs);
        // In "our removal undone" the removal line does not return on DropDefault, so the list
        // ends empty. In "sections we add go again", the Default Applications section added for
        // "text=1" goes again and leaves "text=1\n".
        EXPECT_EQ(list.Content(), listCase.after ? QByteArray(listCase.after) : listCase.content);
    }
}

TEST(MimeApps, NewLinesGoIntoTheirSectionAndMissingSectionsAreAppended) {
    MimeAppsList list(QByteArray("[Default Applications]\ntext/plain=a.desktop;\n\n"
                                 "[Added Associations]\nimage/png=b.desktop;\n"));
    list.MakeDefault(kZip, kOurs);
    list.SetEntries(kRemovedAssociations, u"image/gif"_qs, {u"c.desktop"_qs});
    // The zip line lands at the end of the existing Default Applications section, before its blank
    // line, while Removed Associations, absent before, is appended after a blank line.
    EXPECT_EQ(list.Content(), "[Default Applications]\ntext/plain=a.desktop;\n"
                              "application/zip=tamblewick.desktop;\n\n"
                              "[Added Associations]\nimage/png=b.desktop;\n\n"
                              "[Removed Associations]\nimage/gif=c.desktop;\n");
}

TEST(MimeApps, ForgetTakesTheIdOutOfEveryListAndEmptyLinesGo) {
    MimeAppsList list(QByteArray("[Default Applications]\napplication/zip=tamblewick.desktop;\n"
                                 "application/vnd.rar=ark.desktop;tamblewick.desktop;\n"
                                 "[Added Associations]\napplication/x-ace=tamblewick.desktop;x;\n"
                                 "# tamblewick.desktop=comment stays\n"));
    // Forget drops the id from every value in every section and removes a line whose value is left
    // empty. Comments stay even when they hold the id.
    list.Forget(kOurs);
    EXPECT_EQ(list.Content(), "[Default Applications]\napplication/vnd.rar=ark.desktop;\n"
                              "[Added Associations]\napplication/x-ace=x;\n"
                              "# tamblewick.desktop=comment stays\n");
}

TEST(MimeApps, TheDefaultIsTheFirstInstalledEntry) {
    tw::test::WriteBytes(tw::test::MimeAppsPath(),
                         "[Default Applications]\napplication/zip=gone.desktop;kde-ark.desktop;"
                         "other.desktop;\n");
    // None of the three listed ids is installed yet, so there is no default at all.
    EXPECT_EQ(platform::mime_apps::DefaultApplication({kZip}), QString());
    tw::test::InstallOtherApplication(u"other.desktop"_qs, kZip);
    // gone.desktop and kde-ark.desktop are skipped as not installed, so the first installed one,
    // other.desktop, is the default.
    EXPECT_EQ(platform::mime_apps::DefaultApplication({kZip}), u"other.desktop"_qs);
    tw::test::InstallOtherApplication(u"kde/ark.desktop"_qs, kZip);
    // An entry in a subfolder answers to the id with a dash in place of the slash. Because
    // kde-ark.desktop comes before other.desktop in the line, it now wins.
    EXPECT_EQ(platform::mime_apps::DefaultApplication({kZip}), u"kde-ark.desktop"_qs);
}

// Desktops read the file as a key file: a repeated section adds to the first one, and a repeated
// key replaces the earlier one.
TEST(MimeApps, TheLastLineForATypeCountsAndIsTheOneEdited) {
    const struct {
        const char* name;
        QByteArray content;
        QByteArray afterMakeDefault;
    } cases[] = {
        {"repeated key",
         "[Default Applications]\napplication/zip=a.desktop;\napplication/zip=b.desktop;\n",
         "[Default Applications]\napplication/zip=a.desktop;\n"
         "application/zip=tamblewick.desktop;b.desktop;\n"},
        {"repeated section",
         "[Default Applications]\napplication/zip=a.desktop;\n[Added Associations]\n"
         "application/zip=c.desktop;\n[Default Applications]\napplication/zip=b.desktop;\n",
         "[Default Applications]\napplication/zip=a.desktop;\n[Added Associations]\n"
         "application/zip=c.desktop;\n[Default Applications]\n"
         "application/zip=tamblewick.desktop;b.desktop;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MimeAppsList list(c.content);
        // Only the last line for the type is read, so both cases give b.desktop, not a.desktop.
        EXPECT_EQ(list.Entries(kDefaultApplications, kZip), QStringList(u"b.desktop"_qs));
        list.MakeDefault(kZip, kOurs);
        // MakeDefault edits that same last line in place; earlier lines and sections keep their
        // bytes.
        EXPECT_EQ(list.Content(), c.afterMakeDefault);
        list.DropDefault(kZip, kOurs);
        EXPECT_EQ(list.Content(), c.content);
    }
}

TEST(MimeApps, UpdateReplacesTheFileWholeAndKeepsItsMode) {
    const QString path = tw::test::MimeAppsPath();
    EXPECT_TRUE(
        platform::mime_apps::Update([](MimeAppsList& list) { list.MakeDefault(kZip, kOurs); }));
    EXPECT_EQ(tw::test::ReadBytes(path),
              "[Default Applications]\napplication/zip=tamblewick.desktop;\n");

    // Owner-only mode set between the two updates must still be there after the file is rewritten.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(
        platform::mime_apps::Update([](MimeAppsList& list) { list.DropDefault(kZip, kOurs); }));
    // Dropping the only entry leaves an empty file, not a deleted one.
    EXPECT_EQ(tw::test::ReadBytes(path), "");
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
    const QStringList leftovers = QDir(tw::test::ConfigPath({})).entryList(QDir::Files);
    // Only the list is left in the folder, so whatever is written on the way to replacing it does
    // not stay behind.
    EXPECT_EQ(leftovers, QStringList(u"mimeapps.list"_qs));
}

// Lists kept in a dotfiles folder are often linked into place.
TEST(MimeApps, AListThatIsALinkStaysALinkAndItsTargetChanges) {
    const QString target = tw::test::DataPath(u"dotfiles/mimeapps.list"_qs);
    const QByteArray before = "[Default Applications]\ntext/plain=gedit.desktop;\n";
    tw::test::WriteBytes(target, before);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    // The list path becomes a symbolic link to the file kept in the data folder.
    ASSERT_TRUE(QFile::link(target, tw::test::MimeAppsPath()));

    EXPECT_TRUE(
        platform::mime_apps::Update([](MimeAppsList& list) { list.MakeDefault(kZip, kOurs); }));
    EXPECT_TRUE(QFileInfo(tw::test::MimeAppsPath()).isSymLink());
    // The edit goes into the target, while the link itself is left a link.
    EXPECT_EQ(tw::test::ReadBytes(target), before + "application/zip=tamblewick.desktop;\n");
    EXPECT_FALSE(QFile::permissions(target) & (QFile::ReadGroup | QFile::ReadOther));
    // Nothing else is left beside the target either.
    EXPECT_EQ(QDir(tw::test::DataPath(u"dotfiles"_qs)).entryList(QDir::Files),
              QStringList(u"mimeapps.list"_qs));
}

TEST(MimeApps, AListThatCannotBeReadIsLeftAlone) {
    // A folder in the list's place stands for any file that cannot be read, also for root.
    QDir().mkpath(tw::test::MimeAppsPath());
    bool edited = false;
    // Update returns false and never calls the edit when the list cannot be read.
    EXPECT_FALSE(platform::mime_apps::Update([&](MimeAppsList&) { edited = true; }));
    EXPECT_FALSE(edited);
    // The folder standing in the list's place is left as it was.
    EXPECT_TRUE(QFileInfo(tw::test::MimeAppsPath()).isDir());
}

} // namespace
