/*
 * Checks the settings dialog's two views, its window placement and pictures, and its stored
 * check-box options. kOptions pairs each stored option name with its check box and the state the
 * dialog shows when nothing is stored. Stored reads a value with 99 as the default, so an absent
 * value differs from 0 or 1. The tests write the store, open the dialog through the fixture, click
 * its controls and compare what Apply writes. WhatARunDoes reads the overwrite and name-folder
 * choices a run uses, so the dialog can be compared with a run on a fresh store.
 */
#include "archives/file_list_ctrl.h"
#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "platform/dialog_units.h"
#include "platform/shell.h"
#include "settings/folder_browser.h"
#include "settings_dialog_fixture.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QUrl>

using tw::test::SettingsDialogFixture;

namespace {

struct Option {
    const char* value;
    int control;
    bool dialogDefault;
};

// Every check box that stands for a stored option, with what a run does when it is missing.
const Option kOptions[] = {
    {"Favorite Activated", SettingsDialog::IDC_FAVORITE_ACTIVATED, false},
    {"Current Directory", SettingsDialog::IDC_CURRENT_DIRECTORY, false},
    {"Name Folder", SettingsDialog::IDC_NAME_FOLDER, false},
    {"Delete After Extraction", SettingsDialog::IDC_DELETE_AFTER_EXTRACTION, false},
    {"Overwrite", SettingsDialog::IDC_OVERWRITE, false},
    {"Open Folder", SettingsDialog::IDC_OPEN_FOLDER, false},
};

std::uint32_t Stored(const char* name) {
    return ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, QString::fromUtf8(name), 99);
}

class SettingsDialogView : public SettingsDialogFixture {
protected:
    // The area the simple view hides: the mask list with its edit field and buttons.
    void ExpectAdvancedAreaShown(bool shown) {
        // The advanced controls are not hidden but placed below the dialog's bottom edge. In the
        // simple view each starts at or below the dialog's height, and in the advanced view each
        // ends within it. Apply must fit in both views, and the switch button names the view it
        // leads to.
        for (int id : {SettingsDialog::IDC_MASK_LIST, SettingsDialog::IDC_MASK,
                       SettingsDialog::IDC_ADD_MASK, SettingsDialog::IDC_DELETE_MASK}) {
            const QRect area = Control(id).geometry();
            if (shown)
                EXPECT_LE(area.bottom(), dialog->height()) << id;
            else
                EXPECT_GE(area.top(), dialog->height()) << id;
        }
        EXPECT_LE(Control(SettingsDialog::IDC_APPLY).geometry().bottom(), dialog->height());
        EXPECT_EQ(Control<QPushButton>(SettingsDialog::IDC_VIEW_SWITCH).text(),
                  shown ? "Simple.." : "Advanced..");
    }
};

TEST_F(SettingsDialogView, EscapeAndAdvancedSwitchTheViewAndOnlyApplyCloses) {
    int showings = 0;
    // Runs inside exec through a zero timer, so the dialog is already showing. It counts its runs
    // so the test can prove that both showings were driven.
    const std::function<void()> drive = [&] {
        ++showings;
        ExpectAdvancedAreaShown(false);
        const int simpleHeight = dialog->height();
        const QPoint at = dialog->pos();

        // Escape does not close the dialog. It switches to the advanced view, growing the dialog
        // by exactly AdvancedAreaHeight while its position stays put.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        ExpectAdvancedAreaShown(true);
        EXPECT_EQ(dialog->height(), simpleHeight + SettingsDialog::AdvancedAreaHeight());
        EXPECT_EQ(dialog->pos(), at);

        Click(SettingsDialog::IDC_VIEW_SWITCH);
        ExpectAdvancedAreaShown(false);
        EXPECT_EQ(dialog->height(), simpleHeight);
        // Switching twice leaves the dialog in the advanced view before the close attempts.
        Click(SettingsDialog::IDC_VIEW_SWITCH);

        // Neither close() nor reject() hides the dialog; only Apply ends exec, with Accepted.
        dialog->close();
        dialog->reject();
        EXPECT_TRUE(dialog->isVisible());
        Click(SettingsDialog::IDC_APPLY);
    };
    QTimer::singleShot(0, drive);
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    // Left in the advanced view, it opens in the simple one again.
    QTimer::singleShot(0, drive);
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_EQ(showings, 2);
}

TEST_F(SettingsDialogView, StaysOnTopWithoutCloseBoxAndOpensInsideTheDesktop) {
    Open();
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog->windowTitle(), "Settings");
    // The dialog opens at least 50 pixels from the desktop's top and left, and ends at least 50
    // pixels before the primary screen's right edge.
    EXPECT_GE(dialog->x(), 50);
    EXPECT_GE(dialog->y(), 50);
    const QSize desktop = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_LE(dialog->x() + dialog->width(), desktop.width() - 50);
    EXPECT_EQ(Control<QLabel>(SettingsDialog::IDC_VERSION).text(), "Ver. 2.70");
}

TEST_F(SettingsDialogView, NoPictureLiesUnderAText) {
    Open();
    QList<QLabel*> pictures;
    QList<QWidget*> texts;
    // Direct children are sorted into two groups: labels holding a pixmap count as pictures, and
    // labels with text plus every button count as texts. Exactly four pictures are expected.
    for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* label = qobject_cast<QLabel*>(control);
        if (label && !label->pixmap().isNull())
            pictures << label;
        else if ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton*>(control))
            texts << control;
    }
    ASSERT_EQ(pictures.size(), 4);
    for (const QLabel* picture : pictures) {
        // The picture itself, not only its label, is inside the band it was given.
        const QSize shown = picture->pixmap().deviceIndependentSize().toSize();
        EXPECT_LE(shown.width(), picture->width());
        EXPECT_LE(shown.height(), picture->height());
        for (const QWidget* text : texts)
            EXPECT_FALSE(picture->geometry().intersects(text->geometry()))
                << text->objectName().toStdString() << " "
                << text->property("text").toString().toStdString();
    }
}

using SettingsDialogOptions = SettingsDialogFixture;

// On an empty store every option box shows its default. The favourite folder field and its browse
// button are disabled because the favourite box is clear, and Add is disabled because the mask
// field is empty.
TEST_F(SettingsDialogOptions, AFreshStoreShowsTheDialogsDefaultsAndApplyStoresThem) {
    Open();
    for (const Option& option : kOptions)
        EXPECT_EQ(Control<QCheckBox>(option.control).isChecked(), option.dialogDefault)
            << option.value;
    EXPECT_FALSE(Control(SettingsDialog::IDC_FAVORITE_FOLDER).isEnabled());
    EXPECT_FALSE(Control(SettingsDialog::IDC_BROWSE_FAVORITE).isEnabled());
    EXPECT_FALSE(Control(SettingsDialog::IDC_ADD_MASK).isEnabled());

    // Apply accepts and writes every option as 0 or 1, along with a Favorite Folder value and a
    // zero mask count.
    Click(SettingsDialog::IDC_APPLY);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    for (const Option& option : kOptions)
        EXPECT_EQ(Stored(option.value), option.dialogDefault ? 1u : 0u) << option.value;
    EXPECT_TRUE(tw::test::ProgramValueExists("Favorite Folder"));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey + "\\No Extract", "0", 99), 0u);
}

// What a run reads for the two options whose missing value once differed from the dialog's.
struct RunView {
    bool overwrite;
    bool nameFolder;
    bool operator==(const RunView&) const = default;
};

RunView WhatARunDoes() {
    // The folder browser a run opens shows the "Name Folder" value the run reads.
    FolderBrowserDialog browser(nullptr, u"t"_qs, true, QString());
    const auto* box =
        browser.findChild<QCheckBox*>(QString::number(FolderBrowserDialog::IDC_NAME_FOLDER));
    return {OverwriteEnabled(), box->isChecked()};
}

TEST_F(SettingsDialogOptions, AFreshStoreShowsWhatRunsDoAndApplyKeepsIt) {
    // On a fresh store the dialog must show these two choices as a run reads them, and storing
    // them with Apply must not change what a run reads.
    const RunView before = WhatARunDoes();
    Open();
    EXPECT_EQ(Control<QCheckBox>(SettingsDialog::IDC_OVERWRITE).isChecked(), before.overwrite);
    EXPECT_EQ(Control<QCheckBox>(SettingsDialog::IDC_NAME_FOLDER).isChecked(), before.nameFolder);
    Click(SettingsDialog::IDC_APPLY);
    ASSERT_FALSE(dialog->isVisible());
    EXPECT_EQ(WhatARunDoes(), before);
}

TEST_F(SettingsDialogOptions, StoredOptionsAreShownAndWhatTheUserChangesIsStored) {
    // Favourite and current directory exclude each other; each is tried in its own showing.
    for (const char* excluded : {"Current Directory", "Favorite Activated"}) {
        // Every option is stored as the opposite of its default, except the excluded one, which is
        // stored as 0. As a result exactly one of the two mutually exclusive boxes starts checked.
        for (const Option& option : kOptions)
            WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, option.value,
                       std::strcmp(option.value, excluded) == 0 ? 0 : !option.dialogDefault);
        WriteString(HKEY_LOCAL_MACHINE, kProgramKey, "Favorite Folder", tw::test::WorkPath(""));
        Open();
        for (const Option& option : kOptions) {
            auto& box = Control<QCheckBox>(option.control);
            const bool stored = std::strcmp(option.value, excluded) != 0 && !option.dialogDefault;
            EXPECT_EQ(box.isChecked(), stored) << option.value;
            // Only enabled boxes are clicked. Going down the list, clicking the checked favourite
            // box frees the current directory box, which is then clicked as well; the other way
            // round, current is just cleared. Which of the two ends checked therefore depends on
            // the round.
            if (box.isEnabled())
                box.click();
        }
        Click(SettingsDialog::IDC_APPLY);
        ASSERT_FALSE(dialog->isVisible()) << excluded;
        // Each other option was clicked once from the opposite of its default, so it is stored at
        // its default. The two exclusive options are skipped.
        for (const Option& option : kOptions) {
            if (std::strcmp(option.value, "Favorite Activated") == 0 ||
                std::strcmp(option.value, "Current Directory") == 0)
                continue;
            EXPECT_EQ(Stored(option.value), option.dialogDefault ? 1u : 0u) << option.value;
        }
    }
}

TEST_F(SettingsDialogOptions, EnableRulesFollowTheBoxesAndTheMaskField) {
    Open();
    auto& favorite = Control<QCheckBox>(SettingsDialog::IDC_FAVORITE_ACTIVATED);
    auto& current = Control<QCheckBox>(SettingsDialog::IDC_CURRENT_DIRECTORY);
    auto& folder = Control(SettingsDialog::IDC_FAVORITE_FOLDER);
    auto& browse = Control(SettingsDialog::IDC_BROWSE_FAVORITE);

    // Checking favourite enables its folder field and browse button and disables the current
    // directory box. Checking current directory disables favourite. Each click is undone before
    // the next pair is tested.
    favorite.click();
    EXPECT_TRUE(folder.isEnabled());
    EXPECT_TRUE(browse.isEnabled());
    EXPECT_FALSE(current.isEnabled());
    favorite.click();
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_FALSE(browse.isEnabled());
    EXPECT_TRUE(current.isEnabled());

    current.click();
    EXPECT_FALSE(favorite.isEnabled());
    current.click();
    EXPECT_TRUE(favorite.isEnabled());

    auto& mask = Control<QLineEdit>(SettingsDialog::IDC_MASK);
    auto& add = Control(SettingsDialog::IDC_ADD_MASK);
    // Add follows whether the mask field holds text: one key enables it, and Backspace back to
    // empty disables it again.
    QTest::keyClick(&mask, Qt::Key_A);
    EXPECT_TRUE(add.isEnabled());
    QTest::keyClick(&mask, Qt::Key_Backspace);
    EXPECT_FALSE(add.isEnabled());
}

TEST_F(SettingsDialogOptions, BothDestinationsStoredAreKeptAndCanBeUntangled) {
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Favorite Activated", 1);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Current Directory", 1);
    WriteString(HKEY_LOCAL_MACHINE, kProgramKey, "Favorite Folder", tw::test::WorkPath(""));
    Open();
    auto& favorite = Control<QCheckBox>(SettingsDialog::IDC_FAVORITE_ACTIVATED);
    auto& current = Control<QCheckBox>(SettingsDialog::IDC_CURRENT_DIRECTORY);
    // Both exclusive options stored as 1 load checked, and Apply stores them unchanged rather than
    // clearing one.
    EXPECT_TRUE(favorite.isChecked());
    EXPECT_TRUE(current.isChecked());
    Click(SettingsDialog::IDC_APPLY);
    EXPECT_EQ(Stored("Current Directory"), 1u);
    EXPECT_EQ(Stored("Favorite Activated"), 1u);

    // Neither box is locked: clearing the current directory frees the favourite.
    Open();
    // The references taken in the first showing are used again after Open.
    ASSERT_TRUE(current.isEnabled());
    current.click();
    EXPECT_TRUE(favorite.isEnabled());
    Click(SettingsDialog::IDC_APPLY);
    EXPECT_EQ(Stored("Current Directory"), 0u);
    EXPECT_EQ(Stored("Favorite Activated"), 1u);
}

TEST_F(SettingsDialogOptions, HelpDocsOpensTheHelpPageBesideTheProgram) {
    QList<QUrl> opened;
    // The recorder catches each URL the shell would open, so nothing is launched. It is cleared
    // before the checks, so a failing ASSERT leaves no recorder set.
    platform::shell::SetOpenRecorder([&](const QUrl& url) { opened << url; });
    Open();
    Click(SettingsDialog::IDC_HELP_DOCS);
    platform::shell::SetOpenRecorder({});
    ASSERT_EQ(opened.size(), 1);
    // Exactly one URL is opened, help/help.htm in the program's module folder, and the dialog
    // stays open.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(ModuleFolder() + "help/help.htm"));
    EXPECT_TRUE(dialog->isVisible());

    // The page installed beside the program explains every option of the dialog.
    const std::string page = tw::test::ReadFile(tw::test::BinDir() / "help" / "help.htm");
    for (const QCheckBox* box : dialog->findChildren<QCheckBox*>())
        EXPECT_NE(page.find(box->text().toStdString()), std::string::npos)
            << box->text().toStdString();
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);
}

} // namespace
