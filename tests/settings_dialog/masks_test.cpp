/*
 * Checks the settings dialog's list of masks, which is stored under a subkey as a DWORD count in
 * value "0" and strings in values "1" up to the count. Each test writes the store, opens the
 * dialog through the fixture, works its controls, and then compares three things that can
 * disagree: the rows the list control shows, the `masks` list, and what Apply writes back. The
 * helpers read rows from column 0, add a mask by setting the field's text and clicking Add, and
 * delete by first selecting exactly the given rows.
 */
#include "archives/file_list_ctrl.h"
#include "reporting/run_state.h"
#include "settings_dialog_fixture.h"
#include "support/fixtures.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kMaskKey = kProgramKey + "\\No Extract";

// Writes the count separately from the entries, so a test can store entries past the count or
// fewer entries than it claims. The strings go to values "1" upward, one per string, whatever the
// count says.
void StoreMasks(std::uint32_t count, const QStringList& values) {
    WriteDword(HKEY_LOCAL_MACHINE, kMaskKey, "0", count);
    for (int i = 0; i < values.size(); ++i)
        WriteString(HKEY_LOCAL_MACHINE, kMaskKey, QString::number(i + 1), values.at(i));
}

class SettingsDialogMasks : public tw::test::SettingsDialogFixture {
protected:
    FileListCtrl& List() { return Control<FileListCtrl>(SettingsDialog::IDC_MASK_LIST); }

    QStringList Rows() {
        QStringList rows;
        for (int row = 0; row < List().ItemCount(); ++row)
            rows << List().ItemText(row, 0);
        return rows;
    }

    // Sets the field's text directly instead of typing it, so no key handling runs before Add is
    // clicked.
    void Add(const QString& mask) {
        Control<QLineEdit>(SettingsDialog::IDC_MASK).setText(mask);
        Click(SettingsDialog::IDC_ADD_MASK);
    }

    // Selects exactly the given rows and clears every other row's selection before Delete, so no
    // row selected by an earlier step is deleted as well.
    void DeleteRows(const QList<int>& rows) {
        for (int row = 0; row < List().ItemCount(); ++row)
            List().SetSelected(row, rows.contains(row));
        Click(SettingsDialog::IDC_DELETE_MASK);
    }
};

// A count of 3 means only values "1" to "3" are read, so "beyond the count" in "4" never shows,
// and the empty "2" is dropped. Setting masks to "stale" first shows that Open replaces the list
// rather than adding to it.
TEST_F(SettingsDialogMasks, LoadFollowsTheCountSkipsEmptyEntriesAndTakesIconsByExtension) {
    StoreMasks(3, {"*.txt", "", "temp", "beyond the count"});
    masks = {"stale"};
    Open();
    EXPECT_EQ(Rows(), QStringList({"*.txt", "temp"}));
    EXPECT_EQ(masks, QStringList({"*.txt", "temp"}));
    IconCache& icons = List().Icons();
    // The icon cache starts with five fixed names. A mask with an extension takes the icon stored
    // under that extension (".txt"), and one without takes its own text ("temp").
    EXPECT_EQ(icons.Names().mid(0, 5), QStringList({"*", "OK", "ERR", "PROC", "DIRCREATE"}));
    EXPECT_EQ(List().ItemImage(0), icons.Names().indexOf(".txt"));
    EXPECT_EQ(List().ItemImage(1), icons.Names().indexOf("temp"));
}

TEST_F(SettingsDialogMasks, AddPutsTheMaskFirstAndApplyStoresTheListInOrder) {
    StoreMasks(1, {"temp"});
    Open();
    // Add puts the new row on top, while masks gains it at the end, so from here the two run in
    // opposite orders: rows {"*.log", "temp"}, masks {"temp", "*.log"}.
    Add("*.log");
    EXPECT_EQ(Rows(), QStringList({"*.log", "temp"}));
    EXPECT_EQ(List().ItemImage(0), List().Icons().Names().indexOf(".log"));
    EXPECT_EQ(masks, QStringList({"temp", "*.log"}));
    EXPECT_EQ(Control<QLineEdit>(SettingsDialog::IDC_MASK).text(), "*.log");
    // Not trimmed, and not checked for duplicates.
    Add(" temp");
    Add("*.log");
    // Apply stores the masks' order, not the rows' order: four entries, with " temp" third exactly
    // as typed.
    Click(SettingsDialog::IDC_APPLY);
    ASSERT_FALSE(dialog->isVisible());
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMaskKey, "0", 0), 4u);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kMaskKey, "3", {}), " temp");

    // Reopening shows the stored order, an empty field with Add disabled, and no selected row.
    Open();
    EXPECT_EQ(Rows(), QStringList({"temp", "*.log", " temp", "*.log"}));
    EXPECT_EQ(Control<QLineEdit>(SettingsDialog::IDC_MASK).text(), "");
    EXPECT_FALSE(Control<QPushButton>(SettingsDialog::IDC_ADD_MASK).isEnabled());
    EXPECT_TRUE(List().SelectedRows().isEmpty());
}

TEST_F(SettingsDialogMasks, TheNextMaskTypedAfterAddReplacesTheKeptOne) {
    Open();
    dialog->SwitchView(); // the mask field is shown only in the advanced view
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto& field = Control<QLineEdit>(SettingsDialog::IDC_MASK);
    Add("*.log");
    // The window must be active for the mouse and key clicks to reach the field. processEvents
    // lets the click's focus handling finish before typing. The result must be "*.tmp" alone, not
    // appended to the kept "*.log".
    QTest::mouseClick(&field, Qt::LeftButton, {}, field.rect().center());
    QApplication::processEvents();
    QTest::keyClicks(&field, "*.tmp");
    EXPECT_EQ(field.text(), "*.tmp");
    Click(SettingsDialog::IDC_ADD_MASK);
    EXPECT_EQ(Rows(), QStringList({"*.tmp", "*.log"}));
}

TEST_F(SettingsDialogMasks, EnterAppliesAndKeepsAMaskTypedButNotAdded) {
    struct Case {
        const char* name;
        bool addedFirst;
        QStringList stored;
    };
    const Case cases[] = {
        {"typed only", false, {"*.bak"}},
        {"added, then Enter", true, {"*.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a zero count, so entries written by the previous case are not
        // read.
        StoreMasks(0, {});
        Open();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto& field = Control<QLineEdit>(SettingsDialog::IDC_MASK);
        field.setFocus();
        QTest::keyClicks(&field, "*.bak");
        if (c.addedFirst)
            Click(SettingsDialog::IDC_ADD_MASK);
        // Return goes to whichever widget has focus, which after the Add click may no longer be
        // the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible()) << "Enter is Apply";
        QStringList stored;
        // Reads entries "1" up to the stored count. In both cases the mask is stored exactly once,
        // so a mask already added is not stored a second time from the field.
        for (std::uint32_t i = 1; i <= ReadDword(HKEY_LOCAL_MACHINE, kMaskKey, "0", 0); ++i)
            stored << ReadString(HKEY_LOCAL_MACHINE, kMaskKey, QString::number(i), {});
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(SettingsDialogMasks, DeleteLeavesNoEntryWithTheDeletedText) {
    StoreMasks(5, {"x", "y", "x", "z", "x"});
    Open();
    // Two selected rows of the same text; the third "x" row stays listed but its entry goes too.
    DeleteRows({0, 2});
    // Only the selected rows leave the list, and the third "x" row stays: rows {y, z, x}, masks
    // {y, z}.
    EXPECT_EQ(Rows(), QStringList({"y", "z", "x"}));
    EXPECT_EQ(masks, QStringList({"y", "z"}));
    // The entry that stands last among the masks.
    DeleteRows({1});
    EXPECT_EQ(masks, QStringList({"y"}));
    Click(SettingsDialog::IDC_APPLY);

    Open();
    EXPECT_EQ(Rows(), QStringList({"y"}));
    // Apply writes a count of 1 but leaves the old "5" entry in place; it is not read because it
    // lies past the count.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kMaskKey, "5", {}), "x");
}

TEST_F(SettingsDialogMasks, ADroppedArchiveIsListedButIsNoMask) {
    const auto archive = tw::test::CurrentHome().work / "dropped.zip";
    tw::test::WriteFile(archive, "PK");
    Open();
    // Dropping an existing archive lists it by file name but adds nothing to masks. Apply
    // therefore stores a zero count, and the default 99 tells a missing count apart from a stored
    // 0.
    List().DropFiles({QString::fromStdString(archive.string())});
    EXPECT_EQ(Rows(), QStringList({"dropped.zip"}));
    EXPECT_TRUE(masks.isEmpty());
    Click(SettingsDialog::IDC_APPLY);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMaskKey, "0", 99), 0u);
}

TEST_F(SettingsDialogMasks, ARunInProgressKeepsTheMasksItStartedWith) {
    StoreMasks(1, {"saved"});
    masks = {"running"};
    // While RunInProgress is set, Add changes the dialog's list but not masks. Apply still stores
    // the dialog's list, giving "saved" and "new".
    RunInProgress = true;
    Open();
    Add("new");
    EXPECT_EQ(masks, QStringList({"running"}));
    Click(SettingsDialog::IDC_APPLY);
    RunInProgress = false;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kMaskKey, "0", 0), 2u);

    // With the flag cleared, Open reloads masks from the store, and a delete updates them again.
    Open();
    EXPECT_EQ(masks, QStringList({"saved", "new"}));
    DeleteRows({0});
    EXPECT_EQ(masks, QStringList({"new"}));
}

TEST_F(SettingsDialogMasks, EveryMaskShowsItsWholeTextInBothSmallViews) {
    StoreMasks(3, {"*", "*.txt", "backup-of-*.tmp"});
    Open();
    dialog->SwitchView();
    Add("*.a-rather-long-extension");
    // In both small view styles, each item's rectangle must be wide enough for the icon plus the
    // whole text in the view's font. processEvents lets the new style lay out first. The long
    // added mask checks a text wider than the stored ones.
    for (const int view : {FileListCtrl::SmallIcons, FileListCtrl::List}) {
        List().SetViewStyle(view);
        QAbstractItemView* shown = List().ActiveView();
        QApplication::processEvents();
        const QFontMetrics metrics(shown->font());
        for (int row = 0; row < List().ItemCount(); ++row) {
            const QString text = List().ItemText(row, 0);
            const QRect item = shown->visualRect(shown->model()->index(row, 0));
            EXPECT_GE(item.width(), shown->iconSize().width() + metrics.horizontalAdvance(text))
                << view << " " << text.toStdString();
        }
    }
}

} // namespace
