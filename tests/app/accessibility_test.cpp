// Screen readers and the keyboard: every control of the main window, the settings dialog and
// the password prompt that takes the focus has a name through its accessibility interface, Tab
// reaches each one that is enabled, and the lists announce their current row.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "engines/password_dialog.h"
#include "history/history_list.h"
#include "settings/settings_dialog.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString Accessible(QWidget* control, QAccessible::Text text) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(text).trimmed() : QString();
}

QString Describe(const QWidget* control) {
    return control->metaObject()->className() + (u" "_qs + control->objectName());
}

QList<QWidget*> FocusTakers(QWidget& window) {
    QList<QWidget*> takers;
    for (QWidget* control : window.findChildren<QWidget*>())
        if (control->isVisibleTo(&window) && (control->focusPolicy() & Qt::TabFocus))
            takers << control;
    return takers;
}

// Names every focus taker, and Tab, starting from `start`, reaches every enabled one.
void ExpectNamedAndReachable(QWidget& window, QWidget* start) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<QWidget*> takers = FocusTakers(window);
    EXPECT_GE(takers.size(), 3) << window.metaObject()->className();
    QSet<QWidget*> expected;
    for (QWidget* control : takers) {
        EXPECT_FALSE(Accessible(control, QAccessible::Name).isEmpty())
            << Describe(control).toStdString();
        if (control->isEnabled())
            expected << control;
    }
    start->setFocus();
    QSet<QWidget*> reached{start};
    for (int step = 0; step < 2 * takers.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    for (QWidget* control : expected)
        EXPECT_TRUE(reached.contains(control)) << "Tab misses " << Describe(control).toStdString();
}

class Accessibility : public testing::Test {
protected:
    void SetUp() override {
        tw::test::EnsureApplication();
        tw::test::MarkNotFirstStart();
        window_ = std::make_unique<MainDialog>(QStringList());
        window_->Start();
    }
    QWidget* Control(int id) const { return window_->findChild<QWidget*>(QString::number(id)); }

    std::unique_ptr<MainDialog> window_;
};

TEST_F(Accessibility, EveryControlIsNamedAndReachedByTab) {
    ExpectNamedAndReachable(*window_, window_->ArchiveList().ActiveView());
    window_->SwitchView(true);
    ExpectNamedAndReachable(*window_, window_->History().ActiveView());
    // The icon-only buttons say what they do, and the lists what they hold.
    for (const int id : {ids::IDC_VIEW_SWITCH, ids::IDC_SETTINGS, ids::IDC_WEB_SITE, ids::IDC_EMAIL,
                         ids::IDC_STOP}) {
        EXPECT_FALSE(Accessible(Control(id), QAccessible::Name).isEmpty()) << id;
        const QString description = Accessible(Control(id), QAccessible::Description);
        EXPECT_FALSE(description.isEmpty()) << id;
        EXPECT_FALSE(description.contains(u'<')) << "markup read out: " << id;
    }
    EXPECT_EQ(Accessible(window_->ArchiveList().ActiveView(), QAccessible::Name),
              u"List of archives to extract");
    // The bars are read as progress bars, with their position.
    for (const int id : {ids::IDC_ARCHIVE_BAR, ids::IDC_OVERALL_BAR}) {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Control(id));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar) << id;
        ASSERT_NE(bar->valueInterface(), nullptr) << id;
        EXPECT_EQ(bar->valueInterface()->currentValue(), QVariant(0)) << id;
    }

    QStringList masks;
    // Without an owner, so that it becomes the active window of its own.
    SettingsDialog settings(masks);
    settings.show();
    settings.SwitchView();
    ExpectNamedAndReachable(settings, settings.findChild<QWidget*>(u"1029"_qs));
    // The simple view hides the advanced area from Tab too.
    settings.SwitchView();
    for (QWidget* control : FocusTakers(settings))
        EXPECT_LE(control->geometry().bottom(), settings.height())
            << Describe(control).toStdString();

    PasswordDialog password(u"Enter password for a.zip : "_qs);
    password.show();
    auto* field = password.findChild<QWidget*>(u"1100"_qs);
    ExpectNamedAndReachable(password, field);
    EXPECT_EQ(Accessible(field, QAccessible::Name), u"Password");
}

TEST_F(Accessibility, TheListsAnnounceTheirCurrentRowAndOpenTheirMenuFromTheKeyboard) {
    FileListCtrl& list = window_->ArchiveList();
    list.DeleteAllItems();
    for (const char* name : {"first.zip", "second.rar"})
        AddToArchiveList(QString::fromStdString((tw::test::CurrentHome().work / name).string()),
                         list);
    QAbstractItemView* view = list.ActiveView();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    view->setFocus();

    // What a screen reader reads when the list tells it the focus moved: the current row.
    view->setCurrentIndex(view->model()->index(1, 0));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(face, nullptr);
    QAccessibleInterface* current = face->focusChild();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(QAccessible::Name), u"second.rar");

    QList<QPoint> menus;
    QObject::connect(&list, &FileListCtrl::ContextMenuRequested,
                     [&](const QPoint& at) { menus << at; });
    // The window shows its menu and waits for a choice; the first look at it closes it.
    QTimer::singleShot(50, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(view, &key);
    ASSERT_EQ(menus.size(), 1);
    const QRect row = view->visualRect(view->currentIndex());
    EXPECT_EQ(view->viewport()->mapFromGlobal(menus.first()), row.center());
}

} // namespace
