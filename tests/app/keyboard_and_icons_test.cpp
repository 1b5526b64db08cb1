// The main window by keyboard, and the pictures its windows and balloon tips carry.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "engines/password_dialog.h"
#include "history/history_list.h"
#include "res/resource_icons.h"
#include "res/resource_ids.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace ids;

namespace {

class KeyboardAndIconsTest : public testing::Test {
protected:
    // The home is marked as not a first start before the dialog is built. The dialog is then
    // started and must become the active window, because the key-click tests depend on focus.
    void SetUp() override {
        tw::test::EnsureApplication();
        tw::test::MarkNotFirstStart();
        dialog_ = std::make_unique<MainDialog>(QStringList());
        dialog_->Start();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }

    // Controls are found by their object name, which is the decimal control id.
    QWidget* Control(int id) const { return dialog_->findChild<QWidget*>(QString::number(id)); }

    // The controls Tab visits from the list's view until it comes back to it.
    QList<QWidget*> TabCycle() const {
        // Starts from the archive list's view, or from the history's view when the history is
        // shown. It presses Tab on whichever widget has focus and records each one until focus
        // comes back to the start. 20 presses bound the loop if focus never returns, and the start
        // itself is never recorded.
        QWidget* start = dialog_->ArchiveList().ActiveView();
        if (dialog_->History().isVisible())
            start = dialog_->History().ActiveView();
        start->setFocus();
        QList<QWidget*> visited;
        for (int step = 0; step < 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            visited << QApplication::focusWidget();
        }
        return visited;
    }

    // Icons are compared by the pixels of a 16×16 image.
    static QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

    std::unique_ptr<MainDialog> dialog_;
};

TEST_F(KeyboardAndIconsTest, TabReachesEveryButtonAsTheyStand) {
    EXPECT_EQ(TabCycle(), QList<QWidget*>({Control(IDC_VIEW_SWITCH), Control(IDC_SETTINGS),
                                           Control(IDC_WEB_SITE), Control(IDC_EMAIL),
                                           Control(IDC_REMOVE), Control(IDC_EXTRACT_ALL)}));
    // In the history view, Write Log and Clear History take the places that Remove and Extract All
    // hold in the archive view.
    dialog_->SwitchView(true);
    EXPECT_EQ(TabCycle(), QList<QWidget*>({Control(IDC_VIEW_SWITCH), Control(IDC_SETTINGS),
                                           Control(IDC_WEB_SITE), Control(IDC_EMAIL),
                                           Control(IDC_WRITE_LOG), Control(IDC_CLEAR_HISTORY)}));
}

// Delete on the view removes the selected middle row. A second Delete, with nothing selected, must
// show only the "No files selected." message and remove nothing.
TEST_F(KeyboardAndIconsTest, DeleteOnTheArchiveListActsAsRemove) {
    FileListCtrl& list = dialog_->ArchiveList();
    list.DeleteAllItems();
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        AddToArchiveList(QString::fromStdString((tw::test::CurrentHome().work / name).string()),
                         list);
    list.SetSelected(1, true);
    list.ActiveView()->setFocus();
    QTest::keyClick(list.ActiveView(), Qt::Key_Delete);
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.ItemText(0, 0), u"a.zip");
    EXPECT_EQ(list.ItemText(1, 0), u"c.zip");

    tw::test::ModalWatcher watcher;
    QTest::keyClick(list.ActiveView(), Qt::Key_Delete);
    EXPECT_EQ(watcher.Texts(), QStringList(u"No files selected."_qs));
    EXPECT_EQ(list.ItemCount(), 2);
}

TEST_F(KeyboardAndIconsTest, WindowsOpenedWithoutAnOwnerCarryTheProgramsIcon) {
    // Dialogs built without a parent must still show the same picture as the main window's icon.
    const QImage program = Picture(res::Icon(res::IDI_PROGRAM));
    ASSERT_FALSE(program.isNull());
    const PasswordDialog password(u"archive.rar"_qs);
    const QMessageBox box(QMessageBox::Critical, u"Error"_qs, u"Cannot find unrar.dll"_qs);
    EXPECT_EQ(Picture(password.windowIcon()), program);
    EXPECT_EQ(Picture(box.windowIcon()), program);
    EXPECT_EQ(Picture(dialog_->windowIcon()), program);
}

TEST_F(KeyboardAndIconsTest, BalloonTipsShowTheirIcon) {
    // Each tooltip is HTML whose <img> source must be the icon's URL. A QTextDocument given that
    // HTML must resolve the URL to a non-null pixmap, so the picture actually loads.
    for (const auto& [control, icon] :
         {std::pair{IDC_STOP, res::IDI_TIP_ERROR}, {IDC_EXTRACT_ALL, res::IDI_TIP_INFORMATION}}) {
        const QString tip = Control(control)->toolTip();
        const QString source = QRegularExpression(u"<img src='([^']*)'"_qs).match(tip).captured(1);
        EXPECT_EQ(source, res::IconUrl(icon)) << control;
        QTextDocument document;
        document.setHtml(tip);
        const QVariant picture = document.resource(QTextDocument::ImageResource, QUrl(source));
        EXPECT_TRUE(picture.canConvert<QPixmap>() && !picture.value<QPixmap>().isNull()) << control;
    }
}

} // namespace
