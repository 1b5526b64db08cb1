#include "settings/folder_browser.h"
#include "settings/new_folder_dialog.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs `act` on the browser as soon as it is showing.
void WithNextBrowser(std::function<void(FolderBrowserDialog&)> act) {
    QTimer::singleShot(10, [act] {
        auto* browser = qobject_cast<FolderBrowserDialog*>(QApplication::activeModalWidget());
        if (browser)
            act(*browser);
        else
            WithNextBrowser(act);
    });
}

class FolderBrowser : public testing::Test {
protected:
    void SetUp() override {
        tw::test::EnsureApplication();
        QDir().mkpath(root + "/pick/inner");
    }
    QString root = QString::fromStdString(tw::test::CurrentHome().work.string());
};

TEST_F(FolderBrowser, ReturnsTheChosenFolderOrCanceled) {
    QString path = root + "/pick";
    WithNextBrowser([&](FolderBrowserDialog& browser) {
        EXPECT_EQ(browser.SelectedPath(), root + "/pick/");
        browser.accept();
    });
    EXPECT_TRUE(BrowseForFolder(nullptr, "Select :", false, path));
    EXPECT_EQ(path, root + "/pick");

    path = "/";
    WithNextBrowser([](FolderBrowserDialog& browser) { browser.accept(); });
    EXPECT_TRUE(BrowseForFolder(nullptr, "Select :", false, path));
    EXPECT_EQ(path, "/");

    path = root;
    WithNextBrowser([](FolderBrowserDialog& browser) { browser.reject(); });
    EXPECT_FALSE(BrowseForFolder(nullptr, "Select :", false, path));
    EXPECT_EQ(path, "CANCELED");
}

TEST_F(FolderBrowser, TheInitialFolderIsScrolledIntoViewOnceItsFoldersHaveLoaded) {
    // Far enough down the tree that a view left at "/" cannot show it.
    for (int i = 0; i < 60; ++i)
        QDir().mkpath(root + u"/many/f%1"_qs.arg(i, 2, 10, QChar(u'0')));
    const QString target = root + "/many/f59";
    FolderBrowserDialog browser(nullptr, "Select :", false, target);
    auto* tree = browser.findChild<QTreeView*>("folderTree");
    ASSERT_NE(tree, nullptr);
    QStringList loaded;
    QObject::connect(qobject_cast<QFileSystemModel*>(tree->model()),
                     &QFileSystemModel::directoryLoaded,
                     [&](const QString& folder) { loaded << folder; });
    browser.show();
    ASSERT_TRUE(tw::test::WaitUntil([&] { return loaded.contains(root + "/many"); }, 5000));
    // The model sorts what it loaded a moment later.
    tw::test::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(browser.SelectedPath(), target + "/");
    const QRect row = tree->visualRect(tree->currentIndex());
    EXPECT_TRUE(tree->viewport()->rect().contains(row.center()))
        << row.y() << " in " << tree->viewport()->height();
}

// How many pixels of the row's band differ from its most common colour, the highlight.
int MarkedPixelsInRow(QTreeView& tree, const QRect& row) {
    const QImage band = tree.viewport()
                            ->grab(QRect(0, row.top(), tree.viewport()->width(), row.height()))
                            .toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            ++counts[band.pixel(x, y)];
    int most = 0;
    for (const int count : counts)
        most = std::max(most, count);
    return band.width() * band.height() - most;
}

TEST_F(FolderBrowser, ADeepFolderIsShownByScrollingSideways) {
    QString target = root;
    for (int level = 1; level <= 16; ++level)
        target += u"/level-%1"_qs.arg(level, 2, 10, QChar(u'0'));
    ASSERT_TRUE(QDir().mkpath(target));
    FolderBrowserDialog browser(nullptr, "Select :", false, target);
    auto* tree = browser.findChild<QTreeView*>("folderTree");
    browser.show();
    QStringList loaded;
    QObject::connect(qobject_cast<QFileSystemModel*>(tree->model()),
                     &QFileSystemModel::directoryLoaded,
                     [&](const QString& folder) { loaded << folder; });
    ASSERT_TRUE(tw::test::WaitUntil([&] { return loaded.contains(QFileInfo(target).path()); }));
    tw::test::WaitUntil([] { return false; }, 200);
    ASSERT_EQ(browser.SelectedPath(), target + "/");

    const auto expectNameInSight = [&](const char* when) {
        const QModelIndex current = tree->currentIndex();
        const QRect row = tree->visualRect(current);
        EXPECT_GE(row.left(), 0) << when;
        EXPECT_LE(row.left() + tree->sizeHintForIndex(current).width(), tree->viewport()->width())
            << when;
        EXPECT_GT(MarkedPixelsInRow(*tree, row), 40) << when << ": only the highlight shows";
    };
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    expectNameInSight("selected at the start");
    // The status line keeps the folder's name too, and its tip the whole path.
    const auto* status = browser.findChild<QLabel*>("status");
    EXPECT_TRUE(status->text().endsWith(u"/level-16/")) << status->text().toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()),
              status->contentsRect().width());
    EXPECT_EQ(status->toolTip(), target + "/");
    // Moving up with the keyboard keeps the current folder's name in sight too.
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(browser.SelectedPath().toStdString(), QFileInfo(target).path().toStdString() + "/");
    expectNameInSight("after moving up");
}

TEST_F(FolderBrowser, TheNameFolderBoxIsStoredAtOnceEvenOnCancel) {
    QString path = root;
    WithNextBrowser([](FolderBrowserDialog& browser) {
        auto* box = browser.findChild<QCheckBox*>("12012");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", 9), 1u);
        browser.reject();
    });
    EXPECT_FALSE(BrowseForFolder(nullptr, "Select :", true, path));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", 9), 1u);

    // The next showing starts from the stored value, and unchecking stores 0 at once.
    WithNextBrowser([](FolderBrowserDialog& browser) {
        auto* box = browser.findChild<QCheckBox*>("12012");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", 9), 0u);
        browser.reject();
    });
    BrowseForFolder(nullptr, "Select :", true, path);

    WithNextBrowser([](FolderBrowserDialog& browser) {
        EXPECT_EQ(browser.findChild<QCheckBox*>("12012") != nullptr, false);
        EXPECT_EQ(browser.findChild<QCheckBox*>("12014") != nullptr, false);
        browser.reject();
    });
    BrowseForFolder(nullptr, "Select :", false, path);
}

TEST_F(FolderBrowser, NewFolderCreatesMyFolderBelowTheSelectionAndSelectsIt) {
    // Also below a folder whose path is longer than the design's 259 bytes.
    const QString deep = root + "/pick/" + QString(200, u'l') + "/" + QString(200, u'm');
    ASSERT_TRUE(QDir().mkpath(deep));
    for (const QString& start : {root + "/pick", deep}) {
        QString path = start;
        WithNextBrowser([&](FolderBrowserDialog& browser) {
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<NewFolderDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->findChild<QLineEdit*>("1011")->text(), "MY FOLDER");
                EXPECT_EQ(dialog->findChild<QLineEdit*>("1014")->text(), (start + "/").toUpper());
                dialog->accept();
            });
            browser.findChild<QPushButton*>("12013")->click();
            EXPECT_EQ(browser.SelectedPath(), start + "/MY FOLDER/");
            browser.accept();
        });
        EXPECT_TRUE(BrowseForFolder(nullptr, "Select :", false, path));
        EXPECT_EQ(path, start + "/MY FOLDER");
        EXPECT_TRUE(QDir(path).exists());
    }
}

TEST_F(FolderBrowser, AWorkerWaitsForTheBrowserOnTheUiThread) {
    QString path = root + "/pick";
    bool chosen = false;
    std::thread worker([&] {
        chosen = BrowseForFolder(nullptr, "Select :", false, path);
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); });
    });
    WithNextBrowser([](FolderBrowserDialog& browser) { browser.accept(); });
    QApplication::exec();
    worker.join();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, root + "/pick");
}

} // namespace

TEST_F(FolderBrowser, TheOnlyWhenNeededBoxFollowsTheNameFolderBoxAndIsStoredAtOnce) {
    QString path = root;
    WithNextBrowser([](FolderBrowserDialog& browser) {
        auto* nameFolder = browser.findChild<QCheckBox*>("12012");
        auto* smart = browser.findChild<QCheckBox*>("12014");
        ASSERT_NE(smart, nullptr);
        EXPECT_FALSE(smart->isChecked());
        EXPECT_FALSE(smart->isEnabled()); // no own-name folder, nothing to refine
        nameFolder->click();
        ASSERT_TRUE(smart->isEnabled());
        smart->click();
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Smart Name Folder", 9), 1u);
        browser.reject();
    });
    EXPECT_FALSE(BrowseForFolder(nullptr, "Select :", true, path));
    WithNextBrowser([](FolderBrowserDialog& browser) {
        auto* smart = browser.findChild<QCheckBox*>("12014");
        ASSERT_NE(smart, nullptr);
        EXPECT_TRUE(smart->isChecked() && smart->isEnabled());
        browser.findChild<QCheckBox*>("12012")->click();
        EXPECT_FALSE(smart->isEnabled());
        // The choice stays stored for when the own-name folder comes back.
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Smart Name Folder", 9), 1u);
        browser.reject();
    });
    BrowseForFolder(nullptr, "Select :", true, path);
}
