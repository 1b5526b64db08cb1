// Renders the main window with sample rows in both views, the archive list's four view modes,
// hovered buttons, the window's menus (with a selected, a greyed and a checked item, the last
// also at twice the density), the About box, the settings dialog in both views with its More
// Options, and the password prompt, the folder browser and the search dialog with long names to
// PNG files, so the look can be reviewed without a display.
//
//   tw-render-window OUTPUT_FOLDER
//
// It runs in a temporary settings folder of its own and never touches the user's settings.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "archives/file_list_ctrl.h"
#include "archives/search_dialog.h"
#include "auxiliary/about_box.h"
#include "controls/static_button.h"
#include "engines/password_dialog.h"
#include "platform/library.h"
#include "platform/shell.h"
#include "reporting/reporting.h"
#include "settings/folder_browser.h"
#include "settings/more_options_dialog.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"
#include "tools/capture/settle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Save(const QImage& picture, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + u".png"_qs);
    picture.save(path);
    std::printf("%s\n", qPrintable(path));
}

void Save(QWidget& widget, const QDir& folder, const QString& name) {
    Save(widget.grab().toImage(), folder, name);
}

void SaveMenu(QMenu& menu, const QDir& folder, const QString& name, QAction* selected = nullptr) {
    menu.ensurePolished();
    menu.adjustSize();
    menu.setActiveAction(selected);
    Save(menu, folder, name);
}

void SaveAtTwiceTheDensity(QWidget& widget, const QDir& folder, const QString& name) {
    QImage picture(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    widget.render(&painter);
    painter.end();
    Save(picture, folder, name);
}

// The pointer has just moved onto `button`; the picture is taken before the poll looks again.
void Hover(QWidget& button) {
    const QPoint at = button.rect().center();
    QMouseEvent move(QEvent::MouseMove, at, button.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
}

QAction* SubMenuOf(const QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->menu())
            return action;
    return nullptr;
}

void FillSamples(MainDialog& dialog) {
    for (const char16_t* path :
         {u"/home/user/Downloads/setup.zip", u"/home/user/Downloads/photos 2024.rar",
          u"/home/user/Downloads/tools.ace", u"/home/user/Downloads/library.jar",
          u"/home/user/Downloads/installer.exe", u"/home/user/Downloads/backup.001"})
        AddToArchiveList(QString::fromUtf16(path), dialog.ArchiveList());
    ReportArchive(u"/home/user/Downloads/setup.zip"_qs, u"/home/user/out/setup/"_qs);
    ReportItem(u"/home/user/out/setup/bin/setup.dat"_qs);
    ReportItem(u"/home/user/out/setup/bin/readme.txt"_qs);
    ReportError(u"/home/user/out/setup/bin/readme.txt"_qs, u"File already exists"_qs);
    ReportItem(u"||Deleted to Recycling Bin"_qs);
    ReportItem(u"Done"_qs);
    SetArchiveRange(0, 12);
    SetArchivePosition(7);
    ReportStatus(u" Extracting setup.zip ..."_qs);
}

void Wait(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void RenderDialogs(QWidget& owner, const QDir& folder, const QString& scratch) {
    const QString maskKey = kProgramKey + u"\\No Extract"_qs;
    const QStringList storedMasks = {u"*"_qs, u"*.txt"_qs, u"backup-of-*.tmp"_qs,
                                     u"*.a-rather-long-extension"_qs};
    WriteDword(HKEY_LOCAL_MACHINE, maskKey, u"0"_qs,
               static_cast<std::uint32_t>(storedMasks.size()));
    for (int i = 0; i < storedMasks.size(); ++i)
        WriteString(HKEY_LOCAL_MACHINE, maskKey, QString::number(i + 1), storedMasks.at(i));
    QStringList masks;
    SettingsDialog settings(masks, &owner);
    settings.show();
    Settle(settings);
    Save(settings, folder, u"settings-simple"_qs);
    settings.SwitchView();
    Settle(settings);
    Save(settings, folder, u"settings-advanced"_qs);
    settings.hide();

    PasswordDialog password(u"Enter password for Quarterly report archive for the finance "
                            u"department, third quarter, final version.zip : "_qs);
    Save(password, folder, u"password-long-name"_qs);

    QString deep = scratch;
    for (int level = 1; level <= 16; ++level)
        deep += u"/level-%1"_qs.arg(level, 2, 10, QChar(u'0'));
    QDir().mkpath(deep);
    FolderBrowserDialog browser(&owner, u"Select the directory files will be extracted into :"_qs,
                                true, deep);
    browser.show();
    Wait(1000);
    Save(browser, folder, u"folder-browser-deep"_qs);
    browser.hide();

    const QString wide = scratch + u"/MMMMMMMMMM"_qs;
    QDir().mkpath(wide + u"/WWWWWWWWWW/MMMMMMMMMM"_qs);
    SearchDialog search(&owner, wide);
    search.exec();
    Save(search, folder, u"search-long-path"_qs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tw-render-window OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("TMPDIR", settings.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::shell::UseDesktopIconTheme();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    // Built outside the program's folder; the window loads its libraries from there.
    platform::SetLibraryFolder(TW_BIN_DIR);
    // Not a first start, so the list shows the samples only.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 0);
    MainDialog dialog({});
    dialog.Start();
    const auto emptyListMenu = dialog.BuildArchiveMenu();
    SaveMenu(*emptyListMenu, folder, u"menu-archive-list-greyed"_qs);

    FillSamples(dialog);
    Settle(dialog);
    Save(dialog, folder, u"archive-view"_qs);
    const char16_t* modes[] = {u"large-icons", u"details", u"small-icons", u"list"};
    for (int mode = 0; mode < 4; ++mode) {
        dialog.ArchiveList().SetViewStyle(mode);
        Settle(dialog);
        Save(dialog, folder, u"archive-view-"_qs + QString::fromUtf16(modes[mode]));
    }
    for (const int id : {ids::IDC_EXTRACT_ALL, ids::IDC_VIEW_SWITCH})
        Hover(*dialog.findChild<CStaticButton*>(QString::number(id)));
    Save(dialog, folder, u"buttons-hovered"_qs);
    Settle(dialog);

    dialog.SwitchView(true);
    Settle(dialog);
    Save(dialog, folder, u"history-view"_qs);

    const auto archiveMenu = dialog.BuildArchiveMenu();
    SaveMenu(*archiveMenu, folder, u"menu-archive-list"_qs);
    QAction* fileView = SubMenuOf(*archiveMenu);
    SaveMenu(*archiveMenu, folder, u"menu-archive-list-submenu-selected"_qs, fileView);
    QMenu& viewMenu = *fileView->menu();
    SaveMenu(viewMenu, folder, u"menu-file-view"_qs);
    QAction* current = nullptr; // the checked view
    for (QAction* action : viewMenu.actions())
        if (action->isChecked())
            current = action;
    SaveMenu(viewMenu, folder, u"menu-file-view-checked-selected"_qs, current);
    SaveAtTwiceTheDensity(viewMenu, folder, u"menu-file-view-checked-selected@2x"_qs);
    CMyMenu& windowMenu = dialog.WindowMenu();
    SaveMenu(windowMenu, folder, u"menu-window"_qs);
    SaveMenu(windowMenu, folder, u"menu-window-selected"_qs,
             windowMenu.ActionFor(ids::IDM_CHECKVERSION));
    const auto trayMenu = dialog.BuildTrayMenu();
    SaveMenu(*trayMenu, folder, u"menu-tray"_qs);

    AboutDialog about(&dialog);
    Save(about, folder, u"about-box"_qs);

    RenderDialogs(dialog, folder, settings.path());
    MoreOptionsDialog more(&dialog);
    more.show();
    Settle(more);
    Save(more, folder, u"settings-more-options"_qs);
    return 0;
}
