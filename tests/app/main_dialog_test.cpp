/*
 * Drives MainDialog through its public entry points (Start, OnCommand, WindowProc, button clicks,
 * synthetic drops and key presses) and checks what reaches the archive and history lists, the
 * modal boxes and the settings kept under kProgramKey in HKEY_LOCAL_MACHINE. Each test opens the
 * dialog through Open, which hands the whole command line over as one argument and calls Start.
 * ModalWatcher records the boxes raised while it is alive. Settings are written before Open and
 * read back after close or a command. Tests that start a run share the global RunInProgress flag
 * and wait on it together with the status line.
 */
#include "app/command_line.h"
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "app/startup.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "archives/naming.h"
#include "history/history_list.h"
#include "platform/library.h"
#include "platform/path_bytes.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "reporting/messages.h"
#include "reporting/run_state.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace ids;
using tw::test::ModalWatcher;

namespace {

// Gathers one column's text for every row in order, so a whole list is compared with one
// QStringList; an empty list gives an empty QStringList.
QStringList Column(const FileListCtrl& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.ItemCount(); ++row)
        texts << list.ItemText(row, column);
    return texts;
}

// Appends the name to the current home's work folder; with an empty name std::filesystem appends
// only a separator, so Work({}) is the folder with a trailing separator, the form the Location
// column is compared against.
QString Work(const QString& name) {
    return QString::fromStdString((tw::test::CurrentHome().work / name.toStdString()).string());
}

// Delivers a drag-enter and then a drop at the centre of whichever view the list shows at the
// moment, so the drop reaches the same viewport that accepted the drag.
void DropUrls(FileListCtrl& list, const QList<QUrl>& urls) {
    // The mime data lives on the stack; both events only point at it, and sendEvent delivers them
    // synchronously, so it outlives their use.
    QMimeData data;
    data.setUrls(urls);
    QWidget* viewport = list.ActiveView()->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The list takes the paths once the drop has completed.
    QCoreApplication::sendPostedEvents();
}

// Turns local paths into file URLs; a test that needs to control how a URL is encoded calls
// DropUrls directly instead.
void Drop(FileListCtrl& list, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    DropUrls(list, urls);
}

// Tells an absent value from a present one, which a ReadDword default cannot do, so it can prove
// that a way out of the dialog wrote nothing.
bool ValueExists(const QString& key, const QString& name) {
    return platform::registry::QueryValue(HKEY_LOCAL_MACHINE, key.toStdString(), name.toStdString())
        .has_value();
}

// Each test gets an application, a start that is not the first one, and the Current Directory
// setting before any dialog opens; the helpers open dialogs, find controls by id and run a part of
// a test in a process of its own.
class MainDialogTest : public testing::Test {
protected:
    void SetUp() override {
        tw::test::EnsureApplication();
        // Keeps the first-start path, which replaces the list with the sample archive, to the one
        // test that sets First Load itself.
        tw::test::MarkNotFirstStart();
        // Runs started by "/auto" extract beside each archive instead of asking for a folder.
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 1);
    }

    // The default empty command line still gives one argument, an empty string; such a start loads
    // the saved list, as CloseSavesListViewAndPlacementForTheNextStart shows.
    std::unique_ptr<MainDialog> Open(const QString& commandLine = {}) {
        // A whole command line in one argument follows the same text rules.
        auto dialog = std::make_unique<MainDialog>(QStringList{commandLine});
        dialog->Start();
        return dialog;
    }

    // A test part run in a process of its own, which starts in the folder the test binary was
    // started from and without the per-test folders: it takes fresh ones and reports its
    // failures through its exit code and standard error.
    void EnterOwnProcess() {
        tw::test::EnterFreshHome();
        // SetUp runs again after the switch, so the child process starts from the same settings as
        // any other test.
        SetUp();
    }

    // Prints each recorded part as file:line: message to standard error, where the death test's
    // report shows it, then exits with 1 if the test failed and 0 otherwise, the code that
    // ExitedWithCode(0) checks.
    [[noreturn]] static void EndOwnProcess() {
        const testing::TestResult& result =
            *testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int part = 0; part < result.total_part_count(); ++part) {
            const testing::TestPartResult& failure = result.GetTestPartResult(part);
            std::fprintf(stderr, "%s:%d: %s\n", failure.file_name(), failure.line_number(),
                         failure.message());
        }
        // _Exit does not flush stdio buffers, so everything printed above is flushed first or it
        // would be lost.
        std::fflush(nullptr);
        tw::test::LeaveHome();
        // The child must end here, because a death-test statement that returns counts as a
        // failure; _Exit also skips atexit handlers and static destructors.
        std::_Exit(result.Failed() ? 1 : 0);
    }

    // Points the library loader at an empty folder so every archive library lookup fails, then
    // checks the error boxes at start, what a run records and that the archive stays on disk.
    void StartWithoutLibraries() {
        const std::filesystem::path empty = tw::test::CurrentHome().work / "no libraries";
        std::filesystem::create_directories(empty);
        platform::SetLibraryFolder(empty.string());
        std::unique_ptr<MainDialog> dialog;
        {
            ModalWatcher watcher;
            dialog = Open();
            EXPECT_EQ(watcher.Texts(),
                      QStringList({u"Cannot find unacev2.dll"_qs, u"Cannot find unrar.dll"_qs,
                                   u"Cannot find unzip32.dll"_qs}));
            // All three boxes are expected to be Critical ones titled "Error".
            for (const auto& box : watcher.Boxes()) {
                EXPECT_EQ(box.title, u"Error");
                EXPECT_EQ(box.icon, QMessageBox::Critical);
            }
        }
        const QString archive = Work(u"kept.zip"_qs);
        // The archive holds a single byte, and the expectations below see the run refuse it: the
        // history holds only the error naming the first library of the three the start named.
        tw::test::WriteFile(archive.toStdString(), "x");
        AddToArchiveList(archive, dialog->ArchiveList());
        Control<QPushButton>(*dialog, IDC_EXTRACT_ALL).click();
        EXPECT_TRUE(tw::test::WaitUntil(
            [&] { return !RunInProgress && dialog->History().ItemCount() > 0; }));
        QStringList rows;
        for (int row = 0; row < dialog->History().ItemCount(); ++row)
            rows << dialog->History().ItemText(row, 0);
        EXPECT_EQ(rows, QStringList(u"Error: Cannot find unacev2.dll"_qs));
        // The refused run must leave the archive where it was.
        EXPECT_TRUE(std::filesystem::exists(archive.toStdString()));
    }

    // Finds a control by its id written in decimal as the object name and casts it to T; a failed
    // lookup is reported together with the id.
    template <typename T = QWidget> static T& Control(MainDialog& dialog, int id) {
        T* control = dialog.findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return *control;
    }
};

// Clicks Remove three times: with an empty list, with rows but none selected, and with rows 1 and
// 3 selected. The first two clicks each raise one warning, and the third removes b.zip and d.zip,
// leaving a, c and e.
TEST_F(MainDialogTest, RemoveDeletesTheSelectedRowsAndNamesWhatIsMissing) {
    auto dialog = Open();
    ModalWatcher watcher;
    auto& remove = Control<QPushButton>(*dialog, IDC_REMOVE);
    remove.click();
    for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip", "e.zip"})
        AddToArchiveList(Work(QString::fromLatin1(name)), dialog->ArchiveList());
    remove.click();
    dialog->ArchiveList().SetSelected(1, true);
    dialog->ArchiveList().SetSelected(3, true);
    remove.click();
    EXPECT_EQ(watcher.Texts(), QStringList({u"No files to remove."_qs, u"No files selected."_qs}));
    for (const auto& box : watcher.Boxes()) {
        EXPECT_EQ(box.title, u"Error");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    // Rows 1 and 3 of a, b, c, d, e are b.zip and d.zip, so three rows remain in their old order.
    EXPECT_EQ(Column(dialog->ArchiveList(), 0),
              QStringList({u"a.zip"_qs, u"c.zip"_qs, u"e.zip"_qs}));

    // A run reads the list by row: neither Remove nor Clear All Files may take rows from it.
    RunInProgress = true;
    remove.click();
    dialog->OnCommand(ID_LIST_CLEAR);
    RunInProgress = false;
    // Both commands issued while the flag was set left all three rows.
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 3);
}

// Drops two plain files, two archives, two later volumes of a set whose first volume is absent,
// and a folder named like an archive; expects one box per kind of problem, whatever the number of
// files that raise it.
TEST_F(MainDialogTest, DropsListArchivesAndSayEachThingOnce) {
    auto dialog = Open();
    ModalWatcher watcher;
    // A folder whose name ends in .zip is listed like an archive file, as the expected rows show.
    std::filesystem::create_directory(tw::test::CurrentHome().work / "folder.zip");
    // Only x.r00 and x.r01 are written; a.zip and c.rar are never created on disk, yet they are
    // still listed.
    for (const char* volume : {"x.r00", "x.r01"})
        tw::test::WriteFile(tw::test::CurrentHome().work / volume, "x");
    Drop(dialog->ArchiveList(),
         {Work(u"a.zip"_qs), Work(u"b.txt"_qs), Work(u"c.rar"_qs), Work(u"d.txt"_qs),
          Work(u"x.r00"_qs), Work(u"x.r01"_qs), Work(u"folder.zip"_qs)});
    // b.txt and d.txt both fail as archives, yet the first message appears once; dropping later
    // volumes adds the multi-volume reminder once.
    EXPECT_EQ(watcher.Texts(),
              QStringList({u"One or more of the files you dropped is not an archive.\nPlease drop "
                           u"a ZIP, ACE, or RAR file for extraction."_qs,
                           u"Remember, for multi-volume archives you only\nneed to drop the first "
                           u"file in the multi-volume set."_qs}));
    // The set's first volume is not there: the set is given by its earliest one.
    EXPECT_EQ(Column(dialog->ArchiveList(), 0),
              QStringList({u"a.zip"_qs, u"c.rar"_qs, u"x.r00"_qs, u"folder.zip"_qs}));
    // The Location column holds the work folder with its trailing separator, and the Name column
    // holds the bare file name.
    EXPECT_EQ(dialog->ArchiveList().ItemText(0, 1), Work({}));
    // Row 2 is the x set: two volumes on disk, x.r00 and x.r01, out of the three that make the
    // set.
    EXPECT_EQ(dialog->ArchiveList().ItemNote(2), u"2 of 3 volumes");
}

// Whichever of its volumes arrive, in whatever order and by whatever way, a volume set is one
// row, given by its first volume and saying how many volumes are there and which are missing.
TEST_F(MainDialogTest, AVolumeSetIsOneRowWhicheverOfItsVolumesArrive) {
    // Three complete parts of s, parts 1 and 3 of g, a zip with one spanned volume z.z01, and a
    // plain archive.
    for (const char* name : {"s.part1.rar", "s.part2.rar", "s.part3.rar", "g.part1.rar",
                             "g.part3.rar", "z.z01", "z.zip", "single.zip"})
        tw::test::WriteFile(tw::test::CurrentHome().work / name, "x");
    // The set first arrives by its last part on the command line; later arrivals by drop,
    // hand-over or direct add must fold into that same row.
    auto dialog = Open(u"\""_qs + Work(u"s.part3.rar"_qs) + u"\""_qs);
    FileListCtrl& list = dialog->ArchiveList();
    ModalWatcher watcher;
    // s.part2.rar joins the s row; z.z01 and g.part3.rar each start a row that is renamed once
    // their first volume arrives.
    Drop(list, {Work(u"s.part2.rar"_qs), Work(u"z.z01"_qs), Work(u"g.part3.rar"_qs)});
    AddToArchiveList(Work(u"s.part1.rar"_qs), list);
    const QString handedOver = Work(u"z.zip"_qs);
    // A hand-over through UM_ADDITEM with a non-empty path adds that path, the same as a drop;
    // here z.zip takes over the row started by z.z01.
    dialog->WindowProc(UM_ADDITEM, TextParameter(handedOver), 0);
    AddToArchiveList(Work(u"g.part1.rar"_qs), list);
    AddToArchiveList(Work(u"single.zip"_qs), list);
    // single.zip is added twice and gives two rows: only the volumes of a set fold into one row.
    AddToArchiveList(Work(u"single.zip"_qs), list);

    // The drop held later volumes of three sets, yet the reminder appears once, and the other ways
    // of adding raise no box.
    EXPECT_EQ(watcher.Texts(), QStringList(u"Remember, for multi-volume archives you only\nneed "
                                           u"to drop the first file in the multi-volume set."_qs));
    EXPECT_EQ(Column(list, 0), QStringList({u"s.part1.rar"_qs, u"z.zip"_qs, u"g.part1.rar"_qs,
                                            u"single.zip"_qs, u"single.zip"_qs}));
    EXPECT_EQ(Column(list, 1), QStringList(5, Work({})));
    // A complete set's note gives only the count; the tip also lists each volume in order.
    EXPECT_EQ(list.ItemNote(0), u"3 volumes");
    EXPECT_EQ(list.ItemTip(0), u"3 volumes: s.part1.rar, s.part2.rar, s.part3.rar");
    // z.zip with z.z01 counts as a complete set of two.
    EXPECT_EQ(list.ItemNote(1), u"2 volumes");
    // g has parts 1 and 3 of three, so the note gives both counts and the tip names the missing
    // part.
    EXPECT_EQ(list.ItemNote(2), u"2 of 3 volumes");
    EXPECT_EQ(list.ItemTip(2), u"2 of 3 volumes; missing: g.part2.rar");
    EXPECT_EQ(list.ItemNote(3), u"") << "a single archive is no set";
    EXPECT_EQ(list.ItemImage(0), list.ItemImage(2)) << "the warning is drawn over the same icon";
}

TEST_F(MainDialogTest, TheHistoryRefusesDrops) {
    auto dialog = Open();
    // Shows the history first, so the drop lands on the history view.
    dialog->SwitchView(true);
    ModalWatcher watcher;
    Drop(dialog->History(), {Work(u"a.zip"_qs), Work(u"x.r01"_qs)});
    EXPECT_EQ(watcher.Texts(),
              QStringList(u"Cannot drop files here. Click the button with the icon showing \nan "
                          u"arrow and 3 windows to goto the main to drop files."_qs));
    // A refused drop reaches neither list.
    EXPECT_EQ(dialog->History().ItemCount(), 0);
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 0);
}

TEST_F(MainDialogTest, SwitchingViewsShowsOneSetOfControlsAndResetsTheStatus) {
    auto dialog = Open();
    auto& status = dialog->StatusLine();
    // Any text on the status line stands for a run's report; each switch of view, in either
    // direction, resets it to " Done.".
    status.setText(u" Extracting a.zip ..."_qs);
    Control<QPushButton>(*dialog, IDC_VIEW_SWITCH).click();
    EXPECT_EQ(status.text(), u" Done.");
    EXPECT_TRUE(dialog->History().isVisible());
    EXPECT_FALSE(dialog->ArchiveList().isVisible());
    // The history view shows Clear History and hides Remove, which shares its place in the layout.
    EXPECT_TRUE(Control(*dialog, IDC_CLEAR_HISTORY).isVisible());
    EXPECT_FALSE(Control(*dialog, IDC_REMOVE).isVisible());
    EXPECT_EQ(Control<QLabel>(*dialog, IDC_CAPTION).text(),
              u"The list below contains a history about extraction : ");
    status.setText(u"x"_qs);
    Control<QPushButton>(*dialog, IDC_VIEW_SWITCH).click();
    EXPECT_EQ(status.text(), u" Done.");
    EXPECT_TRUE(dialog->ArchiveList().isVisible());
    EXPECT_TRUE(Control(*dialog, IDC_EXTRACT_ALL).isVisible());
    EXPECT_FALSE(Control(*dialog, IDC_WRITE_LOG).isVisible());
    EXPECT_EQ(Control<QLabel>(*dialog, IDC_CAPTION).text(),
              u"Drag archives or folders below to extract them : ");
}

TEST_F(MainDialogTest, LayoutFollowsTheClientSize) {
    auto dialog = Open();
    // Client size 360 by 310; every expectation below is measured in the client area.
    dialog->resize(360, 310);
    QApplication::processEvents();
    struct Case {
        int id;
        QRect expected;
    };
    // The lists span 5 to 355, a 5-pixel margin on each side, and end at 25+185=210; the button
    // row starts 6 below at 216. The icon buttons step by 28 (24 plus 4); the large buttons end at
    // 275+80=355 and 190+80=270, 5 apart. Paired ids share one rect because each view shows only
    // one of each pair.
    const Case cases[] = {
        {IDC_ARCHIVE_LIST, {5, 25, 350, 185}}, {IDC_HISTORY_LIST, {5, 25, 350, 185}},
        {IDC_VIEW_SWITCH, {5, 216, 24, 24}},   {IDC_SETTINGS, {33, 216, 24, 24}},
        {IDC_WEB_SITE, {61, 216, 24, 24}},     {IDC_EMAIL, {89, 216, 24, 24}},
        {IDC_EXTRACT_ALL, {275, 216, 80, 26}}, {IDC_CLEAR_HISTORY, {275, 216, 80, 26}},
        {IDC_REMOVE, {190, 216, 80, 26}},      {IDC_WRITE_LOG, {190, 216, 80, 26}},
        {IDC_ARCHIVE_BAR, {5, 247, 285, 15}},  {IDC_ARCHIVE_COUNTER, {293, 247, 62, 15}},
        {IDC_OVERALL_BAR, {5, 266, 285, 15}},  {IDC_OVERALL_COUNTER, {293, 266, 62, 15}},
        {IDC_STATUS, {5, 286, 330, 20}},       {IDC_STOP, {338, 286, 17, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Control(*dialog, c.id).geometry(), c.expected) << c.id;

    // frameGeometry includes the window frame and width() does not, so the difference is the
    // frame's horizontal size; with an 8-pixel frame, for example, the client becomes 292 so that
    // the frame is exactly 300.
    const int frameWidth = dialog->frameGeometry().width() - dialog->width();
    dialog->resize(300 - frameWidth, 310);
    QApplication::processEvents();
    // The column widths below are expected for a 300-pixel frame, so a window manager that refuses
    // the size stops the test here.
    ASSERT_EQ(dialog->frameGeometry().width(), 300);
    EXPECT_EQ(dialog->ArchiveList().ColumnWidth(0), 80);
    EXPECT_EQ(dialog->ArchiveList().ColumnWidth(1), 160);
    dialog->SwitchView(true);
    // The history's widths are read after switching to it, and its second column is expected to be
    // 0 wide at this size.
    EXPECT_EQ(dialog->History().ColumnWidth(0), 260);
    EXPECT_EQ(dialog->History().ColumnWidth(1), 0);
}

TEST_F(MainDialogTest, ContextMenuGreysWhatCannotWorkAndChecksTheView) {
    auto dialog = Open();
    // On an empty list, Clear All Files is greyed, adding and searching stay available, and large
    // icons is the checked view.
    auto menu = dialog->BuildArchiveMenu();
    EXPECT_FALSE(menu->ActionFor(ID_LIST_CLEAR)->isEnabled());
    EXPECT_TRUE(menu->ActionFor(ID_LIST_ADDFILES)->isEnabled());
    EXPECT_TRUE(menu->ActionFor(ID_LIST_SEARCH)->isEnabled());
    EXPECT_TRUE(menu->ActionFor(ID_VIEW_LARGEICONS)->isChecked());

    AddToArchiveList(Work(u"a.zip"_qs), dialog->ArchiveList());
    dialog->OnCommand(ID_VIEW_LIST);
    menu = dialog->BuildArchiveMenu();
    EXPECT_TRUE(menu->ActionFor(ID_LIST_CLEAR)->isEnabled());
    // Exactly one view item is checked, the one the last command picked.
    for (int command : {ID_VIEW_LARGEICONS, ID_VIEW_DETAILS, ID_VIEW_SMALLICONS, ID_VIEW_LIST})
        EXPECT_EQ(menu->ActionFor(command)->isChecked(), command == ID_VIEW_LIST) << command;
    EXPECT_EQ(dialog->ArchiveList().ViewStyle(), FileListCtrl::List);

    struct Mode {
        int command;
        int style;
    };
    // Each view command maps to one style value, 0 to 3 in menu order; List is 3 and Details is 1,
    // matching FileListCtrl::List and FileListCtrl::Details.
    for (const Mode mode : {Mode{ID_VIEW_LARGEICONS, 0}, Mode{ID_VIEW_DETAILS, 1},
                            Mode{ID_VIEW_SMALLICONS, 2}, Mode{ID_VIEW_LIST, 3}}) {
        dialog->OnCommand(mode.command);
        EXPECT_EQ(dialog->ArchiveList().ViewStyle(), mode.style);
    }
    dialog->OnCommand(ID_LIST_CLEAR);
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 0);
}

TEST_F(MainDialogTest, EveryMenuIsShownInTheWindowsFont) {
    auto dialog = Open();
    // If the window used the application font, every comparison below would pass whatever font the
    // menus used.
    ASSERT_NE(dialog->font(), QApplication::font()) << "the window's font must be its own";
    const auto archiveMenu = dialog->BuildArchiveMenu();
    const auto trayMenu = dialog->BuildTrayMenu();
    QMenu* viewMenu = nullptr; // "&File View", shown from its menu
    // The loop keeps the last action that carries a submenu; the archive menu is expected to have
    // the view submenu as that action.
    for (const QAction* action : archiveMenu->actions())
        if (action->menu())
            viewMenu = action->menu();
    ASSERT_NE(viewMenu, nullptr);
    for (QMenu* menu :
         {static_cast<QMenu*>(&dialog->WindowMenu()), static_cast<QMenu*>(archiveMenu.get()),
          viewMenu, static_cast<QMenu*>(trayMenu.get())}) {
        // Each menu is popped up before its font is read, so the check covers the font of a shown
        // menu; the fonts are compared as strings so a failure prints both.
        menu->popup(dialog->mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(menu->font().toString().toStdString(), dialog->font().toString().toStdString())
            << menu->title().toStdString();
        menu->close();
    }
}

TEST_F(MainDialogTest, LastViewOfOneStartsInDetails) {
    // A Last View of 1 is expected to start the list in Details, the style value 1 in the mapping
    // above.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Last View"_qs, 1);
    auto dialog = Open();
    EXPECT_EQ(dialog->ArchiveList().ViewStyle(), FileListCtrl::Details);
    // In Details the details view becomes the active one, and its header names the two columns.
    EXPECT_EQ(dialog->ArchiveList().ActiveView(),
              static_cast<QAbstractItemView*>(dialog->ArchiveList().DetailsView()));
    const auto* model = dialog->ArchiveList().DetailsView()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), u"Name");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), u"Location");
}

TEST_F(MainDialogTest, EnterDoesNothingAndEscapeEndsWithoutSaving) {
    auto dialog = Open();
    AddToArchiveList(Work(u"a.zip"_qs), dialog->ArchiveList());
    // Both Return and the keypad Enter are sent; QDialog would otherwise let Enter press a default
    // button.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Enter);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Escape gives QDialog's Rejected result, and nothing of placement, view or list may be
    // written on this way out.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(ValueExists(kProgramKey + u"\\WindowPos"_qs, u"Left"_qs));
    EXPECT_FALSE(ValueExists(kProgramKey, u"Last View"_qs));
    EXPECT_FALSE(ValueExists(kProgramKey + u"\\LoadOnRun"_qs, u"0"_qs));
}

TEST_F(MainDialogTest, TrayExitEndsWithoutSaving) {
    auto dialog = Open();
    // The tray's Exit command also ends without writing Last View.
    dialog->OnCommand(ID_TRAY_EXIT);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(ValueExists(kProgramKey, u"Last View"_qs));
}

TEST_F(MainDialogTest, CloseSavesListViewAndPlacementForTheNextStart) {
    QRect saved;
    {
        auto dialog = Open();
        AddToArchiveList(Work(u"one.zip"_qs), dialog->ArchiveList());
        AddToArchiveList(Work(u"two.rar"_qs), dialog->ArchiveList());
        // one.zip is added twice and both rows are kept, so the saved list holds three entries.
        AddToArchiveList(Work(u"one.zip"_qs), dialog->ArchiveList());
        dialog->OnCommand(ID_VIEW_DETAILS);
        dialog->move(120, 130);
        dialog->resize(400, 320);
        saved = dialog->frameGeometry();
        dialog->close();
    }
    const QString list = kProgramKey + u"\\LoadOnRun"_qs;
    // Entry "0" holds the count and the paths are numbered from 1, so entry "2" is the second row,
    // two.rar.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, list, u"0"_qs, 0), 3u);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, list, u"2"_qs, {}), Work(u"two.rar"_qs));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Last View"_qs, 0), 1u);

    // A start with an empty command line reads the saved list back in order, duplicates included,
    // along with the Details view and the saved frame geometry.
    auto again = Open();
    EXPECT_EQ(Column(again->ArchiveList(), 0),
              QStringList({u"one.zip"_qs, u"two.rar"_qs, u"one.zip"_qs}));
    EXPECT_EQ(again->ArchiveList().ViewStyle(), FileListCtrl::Details);
    EXPECT_EQ(again->frameGeometry(), saved);
    again->close();

    // A start given files lists only those; closing it leaves the saved count at 3 instead of
    // writing the one-row list.
    auto withFiles = Open(u"\""_qs + Work(u"three.zip"_qs) + u"\""_qs);
    EXPECT_EQ(Column(withFiles->ArchiveList(), 0), QStringList(u"three.zip"_qs));
    withFiles->close();
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, list, u"0"_qs, 0), 3u);
}

TEST_F(MainDialogTest, CloseWhileMinimisedKeepsTheSavedPlacement) {
    const QString placement = kProgramKey + u"\\WindowPos"_qs;
    // The Left value is written before Open; moving a minimised window and closing it must not
    // overwrite it.
    WriteDword(HKEY_LOCAL_MACHINE, placement, u"Left"_qs, 200);
    auto dialog = Open();
    dialog->showMinimized();
    dialog->move(300, 300);
    dialog->close();
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, placement, u"Left"_qs, 0), 200u);
}

TEST_F(MainDialogTest, FirstStartListsOnlyTheSampleArchive) {
    // With First Load set, the given archive and /auto are set aside: the list holds only the
    // sample archive from the program's folder, and First Load is cleared.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 1);
    auto dialog = Open(u"\""_qs + Work(u"given.zip"_qs) + u"\" /auto"_qs);
    EXPECT_EQ(Column(dialog->ArchiveList(), 0), QStringList(u"testarchive.zip"_qs));
    EXPECT_EQ(dialog->ArchiveList().ItemText(0, 1), ModuleFolder());
    // The default of 1 means a missing value fails the check as well.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 1), 0u);
}

// "/auto" is a piece of the command line: the saved list stays unread, and a run starts.
TEST_F(MainDialogTest, AutoAloneStartsARunOverTheEmptyList) {
    // A saved list of one entry; the run started by /auto must ignore it and run over an empty
    // list.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey + u"\\LoadOnRun"_qs, u"0"_qs, 1);
    WriteString(HKEY_LOCAL_MACHINE, kProgramKey + u"\\LoadOnRun"_qs, u"1"_qs,
                Work(u"saved.zip"_qs));
    auto dialog = Open(u"/auto"_qs);
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 0);
    EXPECT_TRUE(dialog->History().isVisible()) << "the run shows the history";
    // The run's reports may arrive after the flag has gone.
    EXPECT_TRUE(tw::test::WaitUntil(
        [&] { return dialog->StatusLine().text() == u" Done." && !RunInProgress; }));
}

TEST_F(MainDialogTest, CommandLinePiecesKeepTheirCaseAndLoseTheSwitches) {
    // The path's capitals and its space are kept; /AUTO and /systray are dropped as switches even
    // in capitals.
    auto dialog = Open(u"\""_qs + Work(u"My Files/A b.ZIP"_qs) + u"\" \""_qs + Work(u"c.rar"_qs) +
                       u"\" /AUTO /systray"_qs);
    EXPECT_EQ(Column(dialog->ArchiveList(), 0), QStringList({u"A b.ZIP"_qs, u"c.rar"_qs}));
    // The Location keeps the subfolder with a trailing separator, so Location plus Name gives the
    // full path back.
    EXPECT_EQ(dialog->ArchiveList().ItemText(0, 1), Work(u"My Files/"_qs));
}

// Linux names are bytes, and may hold quotes and ";": the command line, a hand-over and a drop
// list such a file under its very name.
TEST_F(MainDialogTest, NamesReachTheListByteForByte) {
    const std::string work = tw::test::CurrentHome().work.string() + "/";
    const std::string quote = work + "q\"uote.zip";
    const std::string semi = work + "semi;colon \" \".zip";
    // These bytes are not valid UTF-8, so the name can only survive if it is carried as bytes all
    // the way.
    const std::string latin = work + "latin\xe9\xff.zip";
    const std::string dropped = work + "dropped\xe9 %.zip";
    for (const std::string& file : {quote, semi, latin, dropped})
        tw::test::WriteFile(file, "x");
    // The dialog is built directly with two arguments instead of through Open, so the quote stays
    // inside its argument instead of being read as a quoting mark.
    auto dialog =
        std::make_unique<MainDialog>(QStringList{platform::PathFromBytes(quote), u"/systray"_qs});
    dialog->Start();
    // The two names go through the forwarding key, and the hand-over with empty text makes the
    // dialog read that key.
    WriteForwardingKey(
        CommandLinePieces({platform::PathFromBytes(semi), platform::PathFromBytes(latin)}));
    dialog->WindowProc(UM_ADDITEM, TextParameter(QString()), 0);
    // The raw bytes are percent-encoded with only "/" left as is, so the URL carries the exact
    // bytes, including the space and "%", without any text decoding.
    DropUrls(
        dialog->ArchiveList(),
        {QUrl::fromEncoded("file://" + QByteArray::fromStdString(dropped).toPercentEncoding("/"))});

    std::vector<std::string> listed;
    // Location plus Name is turned back into bytes for each row, so a name is compared byte for
    // byte against the file that was written.
    for (int row = 0; row < dialog->ArchiveList().ItemCount(); ++row)
        listed.push_back(platform::PathBytes(dialog->ArchiveList().ItemText(row, 1) +
                                             dialog->ArchiveList().ItemText(row, 0)));
    // The forwarded pair arrives in reverse order, latin before semi, as the next test shows for
    // forwarded paths in general.
    EXPECT_EQ(listed, (std::vector<std::string>{quote, latin, semi, dropped}));
}

TEST_F(MainDialogTest, ForwardedPathsArriveInReverseOrderAndTheKeyGoes) {
    auto dialog = Open();
    const QString key = kProgramKey + u"\\AddItem"_qs;
    // Entries "1" to "3" are written but the count in "0" is 2, so entry "3" must be ignored;
    // entry "2" carries a trailing " /auto" that must not reach the list.
    WriteString(HKEY_LOCAL_MACHINE, key, u"1"_qs, Work(u"a b.zip"_qs));
    WriteString(HKEY_LOCAL_MACHINE, key, u"2"_qs, Work(u"c.zip"_qs) + u" /auto"_qs);
    WriteString(HKEY_LOCAL_MACHINE, key, u"3"_qs, Work(u"not counted.zip"_qs));
    WriteDword(HKEY_LOCAL_MACHINE, key, u"0"_qs, 2);
    const QString empty;
    // Empty text makes the hand-over read the key; it returns 0, adds the counted entries from
    // last to first, and deletes the key afterwards.
    EXPECT_EQ(dialog->WindowProc(UM_ADDITEM, TextParameter(empty), 0), 0);
    EXPECT_EQ(Column(dialog->ArchiveList(), 0), QStringList({u"c.zip"_qs, u"a b.zip"_qs}));
    EXPECT_FALSE(platform::registry::KeyExists(HKEY_LOCAL_MACHINE, key.toStdString()));

    const QString found = Work(u"found.ace"_qs);
    // Non-empty text is added directly as one path and goes after the forwarded rows.
    dialog->WindowProc(UM_ADDITEM, TextParameter(found), 0);
    EXPECT_EQ(dialog->ArchiveList().ItemText(2, 0), u"found.ace");
}

TEST_F(MainDialogTest, NothingIsAddedWhileTheWindowIsHidden) {
    auto dialog = Open();
    dialog->hide();
    // While the window is hidden, adding a path leaves the list empty.
    AddToArchiveList(Work(u"a.zip"_qs), dialog->ArchiveList());
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 0);
}

TEST_F(MainDialogTest, WindowMenuTogglesWriteTheirSettings) {
    auto dialog = Open();
    QAction* tray = dialog->WindowMenu().ActionFor(IDM_MINIMIZETOTRAY);
    QAction* onTop = dialog->WindowMenu().ActionFor(IDM_ALWAYSONTOP);
    EXPECT_TRUE(tray->isChecked()) << "missing \"Minimize to Tray\" reads 1";
    EXPECT_FALSE(onTop->isChecked());
    EXPECT_TRUE(dialog->WindowMenu().ActionFor(IDM_ABOUT)->isEnabled());
    // A build without the update check has no item for it.
    EXPECT_EQ(dialog->WindowMenu().ActionFor(IDM_CHECKVERSION) != nullptr, TW_UPDATE_CHECK == 1);

    tray->trigger();
    EXPECT_FALSE(tray->isChecked());
    EXPECT_FALSE(dialog->TrayEnabled());
    // The default of 9 keeps a missing value from passing as a written 0.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Minimize to Tray"_qs, 9), 0u);

    // Changing window flags in Qt hides the widget, so the geometry and visibility checks show
    // that the toggle leaves the window shown and in place.
    const QRect before = dialog->geometry();
    onTop->trigger();
    EXPECT_TRUE(onTop->isChecked());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Stay On Top"_qs, 9), 1u);
    EXPECT_EQ(dialog->geometry(), before);
    EXPECT_TRUE(dialog->isVisible());
    onTop->trigger();
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Stay On Top"_qs, 9), 0u);
}

TEST_F(MainDialogTest, StayOnTopFromTheLastSessionOpensTopmost) {
    // The setting is written before Open, so the dialog must apply it while it starts.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Stay On Top"_qs, 1);
    auto dialog = Open();
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog->WindowMenu().ActionFor(IDM_ALWAYSONTOP)->isChecked());
}

TEST_F(MainDialogTest, WithoutATrayMinimisingStaysAnOrdinaryMinimise) {
    // Everything below relies on there being no system tray, so the test stops if one is found.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    auto dialog = Open();
    // Minimise to Tray is on by default, yet without a tray, minimising must stay an ordinary
    // minimise with no tray icon.
    ASSERT_TRUE(dialog->TrayEnabled());
    dialog->showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->Iconic());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->TrayIconShown());
    dialog->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->Iconic());
}

// Nothing may be reachable through a tray that is not there: its "&Exit" is in the window's
// menu, and the tray option says why it does nothing.
TEST_F(MainDialogTest, WithoutATrayTheWindowMenuOffersTheTraysExit) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    auto dialog = Open();
    AddToArchiveList(Work(u"a.zip"_qs), dialog->ArchiveList());
    CMyMenu& menu = dialog->WindowMenu();
    menu.popup(dialog->mapToGlobal(QPoint(10, 10)));
    // The tray option stays in the menu, and its tooltip names the notification area.
    EXPECT_TRUE(menu.ActionFor(IDM_MINIMIZETOTRAY)->toolTip().contains(u"notification area"_qs));
    QAction* exit = nullptr;
    // The Exit item is found by its text; if several match, the last one is kept.
    for (QAction* action : menu.actions())
        if (action->text() == u"&Exit"_qs)
            exit = action;
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isVisible());
    exit->trigger();
    menu.close();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    // As the tray's "&Exit": the list is not saved.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey + u"\\LoadOnRun"_qs, u"0"_qs, 7), 7u);
}

TEST_F(MainDialogTest, TrayMenuHasRestoreAsDefaultAndExit) {
    auto dialog = Open();
    const auto menu = dialog->BuildTrayMenu();
    // Exactly two items: Restore first and as the default, then Exit, each carrying its tray
    // command.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u"&Restore");
    EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
    EXPECT_EQ(CMyMenu::CommandOf(menu->actions()[0]), ID_TRAY_RESTORE);
    EXPECT_EQ(menu->actions()[1]->text(), u"&Exit");
    EXPECT_EQ(CMyMenu::CommandOf(menu->actions()[1]), ID_TRAY_EXIT);
}

TEST_F(MainDialogTest, TooltipsCarryTitleAndExactText) {
    auto dialog = Open();
    // Tooltips are HTML; this turns one into plain text and maps Qt's line separators to "\n", so
    // the expected line breaks can be compared.
    const auto plain = [&](int id) {
        QString text =
            QTextDocumentFragment::fromHtml(Control(*dialog, id).toolTip()).toPlainText();
        return text.replace(QChar::LineSeparator, u'\n');
    };
    EXPECT_TRUE(plain(IDC_ARCHIVE_LIST).contains(u"List of Archives To Extract"));
    EXPECT_TRUE(plain(IDC_ARCHIVE_LIST)
                    .contains(u"Drag & drop archives from Windows Explorer here to \nspecify"));
    EXPECT_TRUE(plain(IDC_ARCHIVE_LIST)
                    .endsWith(u"Supported: ACE, ZIP, RAR, 7Z, TAR, GZ, BZ2, XZ, LZMA, ZST, LZ4, "
                              u"LZ, Z, \nISO, CAB, CPIO, AR, DEB, RPM"));
    EXPECT_TRUE(plain(IDC_STOP).contains(u"Tasks - Stop"));
    EXPECT_TRUE(plain(IDC_STOP).contains(u"Stops current extraction operation"));
    EXPECT_TRUE(plain(IDC_VIEW_SWITCH)
                    .contains(u"Switch between LIST OF ARCHIVES TO EXTRACT &\nLIST OF EXTRACTION "
                              u"HISTORY"));
    // These checks read the raw HTML, where the icon name of the tip appears, which the plain text
    // would drop.
    EXPECT_TRUE(Control(*dialog, IDC_STOP).toolTip().contains(u"tip_error"));
    EXPECT_TRUE(Control(*dialog, IDC_SETTINGS).toolTip().contains(u"tip_info"));
}

TEST_F(MainDialogTest, WebAndMailButtonsOpenTheirLinks) {
    QList<QUrl> opened;
    // The recorder collects URLs instead of opening them; it is reset before the assertions so a
    // failure cannot leave it set for later tests.
    platform::shell::SetOpenRecorder([&](const QUrl& url) { opened << url; });
    auto dialog = Open();
    ModalWatcher watcher;
    Control<QPushButton>(*dialog, IDC_WEB_SITE).click();
    Control<QPushButton>(*dialog, IDC_EMAIL).click();
    platform::shell::SetOpenRecorder({});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].path(), u"/en/");
    EXPECT_EQ(opened[1].scheme(), u"mailto");
    // Of the two clicks, only one box appears, titled "Greetings".
    ASSERT_EQ(watcher.Boxes().size(), 1);
    EXPECT_EQ(watcher.Boxes()[0].title, u"Greetings");
}

// Once a test of this process has loaded the libraries they stay resident (the ZIP library
// cannot be unloaded at all), and the loader then finds them by their names wherever it is
// pointed: they can only be missing in a process of their own.
TEST_F(MainDialogTest, MissingLibrariesAreNamedAtStartAndRefuseEveryRun) {
    // The threadsafe style re-runs the test binary for this test alone, so no library loaded by an
    // earlier test is resident in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's verdict travels in its exit code, and its failures show in the stderr that the
    // death test reports; the empty pattern accepts any such output.
    EXPECT_EXIT(
        {
            EnterOwnProcess();
            StartWithoutLibraries();
            EndOwnProcess();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MainDialogTest, StopIsDisabledWhileNoRunIsInProgress) {
    auto dialog = Open();
    // Right after start no run is in progress, so Stop is greyed.
    EXPECT_FALSE(Control(*dialog, IDC_STOP).isEnabled());
}

TEST_F(MainDialogTest, ExtractAllNeedsArchivesAndThenRunsToTheEnd) {
    auto dialog = Open();
    {
        ModalWatcher watcher;
        Control<QPushButton>(*dialog, IDC_EXTRACT_ALL).click();
        // An empty list gives one box, and the status line says the same.
        EXPECT_EQ(watcher.Texts(), QStringList(u"No files selected to extract."_qs));
        EXPECT_EQ(dialog->StatusLine().text(), u" No files selected.");
    }
    const QString archive = Work(u"run.zip"_qs);
    // The file is not a zip, so the run must finish with an error row for it and then a Done row.
    tw::test::WriteFile(archive.toStdString(), "no zip inside");
    AddToArchiveList(archive, dialog->ArchiveList());
    Control<QPushButton>(*dialog, IDC_EXTRACT_ALL).click();
    // The status line and the flag are both awaited, as a run's reports may come in after the flag
    // has cleared.
    EXPECT_TRUE(tw::test::WaitUntil(
        [&] { return dialog->StatusLine().text() == u" Done." && !RunInProgress; }));
    QStringList rows;
    for (int row = 0; row < dialog->History().ItemCount(); ++row)
        rows << dialog->History().ItemText(row, 0);
    EXPECT_TRUE(rows.contains(u"Error: Not a valid archive"_qs)) << rows.join(u"\n").toStdString();
    EXPECT_TRUE(rows.contains(u"Done"_qs));
}

// Each filter shows its name once; the patterns stay behind it.
TEST_F(MainDialogTest, AddFilesOpensWithHelloworldAndTheTwoFilters) {
    auto dialog = Open();
    QString shownName;
    QStringList shownFilters;
    QStringList filters;
    // The callback gets each modal widget; for the file dialog it reads the name field and the
    // type combo by their Qt object names, then rejects so OnCommand returns.
    ModalWatcher watcher([&](QWidget* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            shownName = files->findChild<QLineEdit*>(u"fileNameEdit"_qs)->text();
            const auto* types = files->findChild<QComboBox*>(u"fileTypeCombo"_qs);
            for (int i = 0; i < types->count(); ++i)
                shownFilters << types->itemText(i);
            filters = files->nameFilters();
            files->reject();
        }
    });
    dialog->OnCommand(ID_LIST_ADDFILES);
    EXPECT_EQ(shownName, u"helloworld");
    // The combo shows only the names and kinds, while nameFilters keeps the patterns, each
    // matching a kind listed here in lower case.
    const QString kinds =
        u"ZIP, RAR, ACE, JAR, EXE, 001, 7Z, TAR, TGZ, TAZ, TBZ2, TBZ, TXZ, TZST, "
        u"TLZ, GZ, BZ2, XZ, LZMA, ZST, LZ4, LZ, Z, ISO, CAB, CPIO, AR, DEB, RPM"_qs;
    EXPECT_EQ(shownFilters, QStringList({u"Archives ("_qs + kinds + u')', u"All Files (*.*)"_qs}));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].endsWith(u"(*.zip *.ace *.rar *.jar *.exe *.001 *.7z *.tar *.tgz *.taz "
                                    u"*.tbz2 *.tbz *.txz *.tzst *.tlz *.gz *.bz2 *.xz *.lzma *.zst "
                                    u"*.lz4 *.lz *.z *.iso *.cab *.cpio *.ar *.deb *.rpm)"))
        << filters[0].toStdString();
    // Rejecting the file dialog adds nothing to the list.
    EXPECT_EQ(dialog->ArchiveList().ItemCount(), 0);
}

} // namespace
