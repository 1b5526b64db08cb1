#include "settings/associations.h"
#include "settings_dialog_fixture.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

using tw::test::BoxAnswerer;

namespace {

using SettingsDialogAssociations = tw::test::SettingsDialogFixture;

TEST_F(SettingsDialogAssociations, ABoxActsAtOnceAndShowsTheStateAtTheNextShowing) {
    Open();
    for (int id : {SettingsDialog::IDC_ASSOCIATE_ZIP, SettingsDialog::IDC_ASSOCIATE_RAR,
                   SettingsDialog::IDC_ASSOCIATE_ACE, SettingsDialog::IDC_ASSOCIATE_JAR})
        EXPECT_FALSE(Control<QCheckBox>(id).isChecked()) << id;
    {
        BoxAnswerer answerer;
        Click(SettingsDialog::IDC_ASSOCIATE_ZIP);
        EXPECT_TRUE(IsAssociated(".zip"));
        EXPECT_EQ(answerer.Texts(),
                  QStringList({"Tamblewick is now associated with\t\nZIP archives."}));
        EXPECT_EQ(answerer.Titles(), QStringList({"Error"}));
        Click(SettingsDialog::IDC_APPLY);
        EXPECT_EQ(answerer.Texts().size(), 1);
    }
    EXPECT_TRUE(IsAssociated(".zip"));
    EXPECT_FALSE(IsAssociated(".rar"));

    Open();
    EXPECT_TRUE(Control<QCheckBox>(SettingsDialog::IDC_ASSOCIATE_ZIP).isChecked());
    EXPECT_FALSE(Control<QCheckBox>(SettingsDialog::IDC_ASSOCIATE_JAR).isChecked());
    {
        BoxAnswerer answerer;
        Click(SettingsDialog::IDC_ASSOCIATE_ZIP);
        Click(SettingsDialog::IDC_ASSOCIATE_JAR);
        EXPECT_EQ(answerer.Texts(),
                  QStringList({"File association has been removed.\t",
                               "Tamblewick is now associated with\t\nJAR archives."}));
    }
    EXPECT_FALSE(IsAssociated(".zip"));
    EXPECT_TRUE(IsAssociated(".jar"));
}

// The kinds added since sit behind "More Types..": one checkable entry each, acting at once with
// the same messages, each by its freedesktop MIME type.
TEST_F(SettingsDialogAssociations, MoreTypesAssociateTheNewKinds) {
    Open();
    auto* more = Control<QPushButton>(SettingsDialog::IDC_ASSOCIATE_MORE).menu();
    ASSERT_NE(more, nullptr);
    QStringList labels;
    for (const QAction* type : more->actions())
        labels << type->text();
    EXPECT_EQ(labels, QStringList({"7Z",  "TAR", "TGZ",  "TBZ2", "TXZ", "TZST", "TLZ", "TAZ",
                                   "GZ",  "BZ2", "XZ",   "LZMA", "ZST", "LZ4",  "LZ",  "Z",
                                   "ISO", "CAB", "CPIO", "AR",   "DEB", "RPM"}));
    QAction* tgz = more->actions().at(labels.indexOf("TGZ"));
    EXPECT_FALSE(tgz->isChecked());
    {
        BoxAnswerer answerer;
        tgz->trigger();
        EXPECT_EQ(answerer.Texts(),
                  QStringList({"Tamblewick is now associated with\t\nTGZ archives."}));
    }
    EXPECT_TRUE(tgz->isChecked());
    EXPECT_TRUE(IsAssociated(".tgz"));
    EXPECT_FALSE(IsAssociated(".zip"));
    const QString mimeApps = QString::fromStdString(
        tw::test::ReadFile(tw::test::CurrentHome().config / "mimeapps.list"));
    EXPECT_TRUE(mimeApps.contains("application/x-compressed-tar=tamblewick-associations.desktop"))
        << mimeApps.toStdString();
    const QString entry = QString::fromStdString(tw::test::ReadFile(
        tw::test::CurrentHome().data / "applications" / "tamblewick-associations.desktop"));
    EXPECT_TRUE(
        entry.contains(QRegularExpression("\nMimeType=[^\n]*application/x-compressed-tar;")))
        << entry.toStdString();

    Open();
    EXPECT_TRUE(tgz->isChecked());
    {
        BoxAnswerer answerer;
        tgz->trigger();
        EXPECT_EQ(answerer.Texts(), QStringList({"File association has been removed.\t"}));
    }
    EXPECT_FALSE(IsAssociated(".tgz"));
}

} // namespace
