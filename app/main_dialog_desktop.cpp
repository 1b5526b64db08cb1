// The main window towards the desktop: its window menu, the tray, the remembered placement and
// closing.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/file_list_ctrl.h"
#include "auxiliary/about_box.h"
#if TW_UPDATE_CHECK
#include "auxiliary/update_check_threads.h"
#endif
#include "extract/load_engines.h"
#include "platform/desktop_geometry.h"
#include "platform/status_notifier_tray.h"
#include "reporting/run_state.h"
#include "res/resource_icons.h"
#include "res/resource_ids.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <utility>

using namespace ids;

namespace {

const QString kPlacementKey = kProgramKey + u"\\WindowPos"_qs;

// How long a shown window waits for the window manager's frame: 250 × 20 ms.
constexpr int kFramePolls = 250;
constexpr int kFramePollMs = 20;

} // namespace

void MainDialog::CreateWindowMenu() {
    // The window manager owns the title-bar menu here; these commands live in the window's own
    // menu (right click outside the lists, or Alt+Space).
    windowMenu_.addSeparator();
    QAction* alwaysOnTop = windowMenu_.AppendItem(u"&Always On Top"_qs, IDM_ALWAYSONTOP);
    alwaysOnTop->setCheckable(true);
    if (platform::CompositorPlacesWindows()) {
        alwaysOnTop->setEnabled(false);
        alwaysOnTop->setToolTip(u"This desktop does not let a program keep its window above the "
                                u"others; the desktop's own window menu may offer it."_qs);
    }
    windowMenu_.AppendItem(u"Minimize to &System Tray"_qs, IDM_MINIMIZETOTRAY)->setCheckable(true);
#if TW_UPDATE_CHECK
    windowMenu_.addSeparator();
    windowMenu_.AppendItem(u"Check For Latest &Version.."_qs, IDM_CHECKVERSION);
#endif
    windowMenu_.addSeparator();
    windowMenu_.AppendItem(u"&About.."_qs, IDM_ABOUT);
    // The tray menu's "&Exit", for desktops without a tray. Its command would read as a window
    // command ("&About.." shares its number): it carries none and is answered here.
    exitItem_ = windowMenu_.AppendItem(u"&Exit"_qs, 0, res::IDI_TRAY_EXIT);
    connect(exitItem_, &QAction::triggered, this, [this] { OnCommand(ID_TRAY_EXIT); });
    windowMenu_.setToolTipsVisible(true);
    connect(&windowMenu_, &QMenu::aboutToShow, this, &MainDialog::ReflectTrayHost);
    ReflectTrayHost();
    connect(&windowMenu_, &QMenu::triggered, this, [this](QAction* action) {
        // The toggles decide from the check mark as it was; Qt has already flipped it.
        if (action->isCheckable())
            action->setChecked(!action->isChecked());
        OnSystemCommand(CMyMenu::CommandOf(action));
    });
}

void MainDialog::CreateFrameWatch() {
    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(kFramePollMs);
    connect(frameWatch_, &QTimer::timeout, this, &MainDialog::PlaceOnceFramed);
}

int MainDialog::exec() {
    // QDialog::exec ends its loop whenever the dialog is hidden, which would end the program at
    // every minimise to the tray and every change of the topmost flag.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::exit);
    show();
    return loop.exec();
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    windowMenu_.popup(event->globalPos());
}

void MainDialog::OnSystemCommand(int command) {
    const bool wasIconic = iconic_;
    switch (command) {
    case IDM_ALWAYSONTOP: {
        QAction* item = windowMenu_.ActionFor(IDM_ALWAYSONTOP);
        const bool on = !item->isChecked();
        item->setChecked(on);
        store_.WriteDword(u"Stay On Top"_qs, on ? 1 : 0);
        SetTopmost(on);
        break;
    }
    case IDM_MINIMIZETOTRAY: {
        QAction* item = windowMenu_.ActionFor(IDM_MINIMIZETOTRAY);
        trayEnabled_ = !item->isChecked();
        item->setChecked(trayEnabled_);
        store_.WriteDword(u"Minimize to Tray"_qs, trayEnabled_ ? 1 : 0);
        break;
    }
#if TW_UPDATE_CHECK
    case IDM_CHECKVERSION:
        SwitchView(true);
        StartUpdateCheck();
        break;
#endif
    case IDM_ABOUT:
        AboutDialog(this).exec();
        break;
    case SC_MINIMIZE:
        iconic_ = true;
        break;
    case SC_RESTORE:
        iconic_ = false;
        break;
    default:
        break;
    }
    if (iconic_ == wasIconic || !TrayUsable())
        return;
    if (iconic_) {
        AddTrayIcon();
        hide();
    } else {
        RemoveTrayIcon();
        showNormal();
    }
}

void MainDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized() && !iconic_)
        OnSystemCommand(SC_MINIMIZE);
    else if (!isMinimized() && iconic_ && isVisible())
        OnSystemCommand(SC_RESTORE);
}

void MainDialog::WatchOwnMinimise() {
    // On Wayland the compositor never reports a window as minimised, and Qt hides it from the
    // window's state at once: only the minimise of the title bar Qt draws itself (where the
    // desktop draws none) is seen, and only as a request of the window. Served after Qt has
    // finished the request.
    if (!platform::CompositorPlacesWindows())
        return;
    connect(
        windowHandle(), &QWindow::windowStateChanged, this,
        [this](Qt::WindowState state) {
            if (state == Qt::WindowMinimized && !iconic_ && TrayUsable())
                OnSystemCommand(SC_MINIMIZE);
        },
        Qt::QueuedConnection);
}

void MainDialog::ReflectTrayHost() {
    // Asked before Qt first looks, so that both see the same desktop.
    platform::TrayIsStatusNotifierItem();
    // A tray host may come or go while the program runs.
    const bool host = QSystemTrayIcon::isSystemTrayAvailable();
    windowMenu_.ActionFor(IDM_MINIMIZETOTRAY)
        ->setToolTip(host ? QString()
                          : u"This desktop has no notification area (tray): minimising leaves "
                            u"the window on the taskbar."_qs);
    exitItem_->setVisible(!host);
}

bool MainDialog::TrayUsable() const {
    // Without a tray host a hidden window could never come back: minimise stays a minimise.
    return trayEnabled_ && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainDialog::AddTrayIcon() {
    if (!tray_) {
        tray_ = new QSystemTrayIcon(res::Icon(res::IDI_PROGRAM), this);
        tray_->setToolTip(u"Tamblewick"_qs);
        // "&Restore" takes the icon away, and its window with it: a click is served once the
        // icon's own mouse event has ended, never inside it.
        connect(tray_, &QSystemTrayIcon::activated, this, &MainDialog::OnTrayActivated,
                Qt::QueuedConnection);
        trayMenuDelay_ = new QTimer(this);
        trayMenuDelay_->setSingleShot(true);
        connect(trayMenuDelay_, &QTimer::timeout, this, &MainDialog::ShowTrayMenu);
        if (platform::TrayIsStatusNotifierItem()) {
            // The panel shows the menu itself (on the bus, com.canonical.dbusmenu) and sends only
            // the chosen command; "&Restore" may take the icon away, so it is served afterwards.
            panelTrayMenu_ = BuildTrayMenu();
            connect(
                panelTrayMenu_.get(), &QMenu::triggered, this,
                [this](QAction* action) { OnCommand(CMyMenu::CommandOf(action)); },
                Qt::QueuedConnection);
            tray_->setContextMenu(panelTrayMenu_.get());
        }
    }
    tray_->show();
    iconic_ = true;
}

void MainDialog::RemoveTrayIcon() {
    if (tray_)
        tray_->hide();
    iconic_ = false;
}

std::unique_ptr<CMyMenu> MainDialog::BuildTrayMenu() {
    auto menu = std::make_unique<CMyMenu>(this);
    menu->setDefaultAction(
        menu->AppendItem(u"&Restore"_qs, ID_TRAY_RESTORE, res::IDI_TRAY_RESTORE));
    menu->AppendItem(u"&Exit"_qs, ID_TRAY_EXIT, res::IDI_TRAY_EXIT);
    return menu;
}

void MainDialog::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A panel's item has no double click: its click (Activate) is the restoring one, and its
        // menu comes from the panel.
        if (panelTrayMenu_) {
            OnCommand(ID_TRAY_RESTORE);
            break;
        }
        // A menu opened at the first click would swallow the second one of a double click, so
        // a left click shows it only once no double click can follow.
        trayMenuCursor_ = QCursor::pos();
        trayMenuDelay_->start(QApplication::doubleClickInterval());
        break;
    case QSystemTrayIcon::Context:
        // A panel that asks the icon for its menu rather than showing it: on Wayland a menu has
        // neither a shown window to open from nor a known pointer, so the window comes back,
        // and the window's own menu with it.
        if (panelTrayMenu_ && platform::CompositorPlacesWindows()) {
            OnCommand(ID_TRAY_RESTORE);
            break;
        }
        trayMenuCursor_ = QCursor::pos();
        ShowTrayMenu();
        break;
    case QSystemTrayIcon::DoubleClick:
        trayMenuDelay_->stop();
        OnCommand(ID_TRAY_RESTORE);
        break;
    default:
        break;
    }
}

void MainDialog::ShowTrayMenu() {
    activateWindow();
    const std::unique_ptr<CMyMenu> menu = BuildTrayMenu();
    OnCommand(CMyMenu::CommandOf(menu->exec(trayMenuCursor_)));
}

void MainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ApplySavedPlacement();
}

void MainDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        ApplySavedPlacement();
}

void MainDialog::ApplySavedPlacement() {
    if (changingFlags_)
        return;
    const SettingsStore placement(HKEY_LOCAL_MACHINE, kPlacementKey);
    if (placement.ReadDword(u"Minimized"_qs, 0) != 0)
        return;
    // The screen less its panels: a window placed over a panel would hide behind it.
    const QRect area = platform::AvailableArea();
    const auto read = [&placement](const QString& name, int fallback) {
        return static_cast<int>(placement.ReadDword(name, static_cast<std::uint32_t>(fallback)));
    };
    const int h = read(u"Height"_qs, 310);
    const int w = read(u"Width"_qs, 360);
    const int left = read(u"Left"_qs, area.x() + area.width() / 2 - w / 2);
    const int top = read(u"Top"_qs, area.y() + area.height() / 2 - h / 2);
    // A rectangle saved on a larger screen, or at a smaller scale, is made to fit this one.
    const QSize fitted = platform::FitToDesktop(QSize(w, h), area.size());
    if (left != -1 && top != -1)
        SetOuterGeometry(
            platform::ClampToDesktop(fitted.width(), fitted.height(), left, top, area));
    SetTopmost(store_.ReadDword(u"Stay On Top"_qs, 0) != 0);
    LayoutControls(width(), height());
}

QMargins MainDialog::FrameMargins() {
    const QMargins now = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Unknown again for a while whenever the window manager frames the window anew, as after
    // the tray; its frame stays the same. While it reparents the window its frame is a 1 × 1
    // stub for a moment, whose margins come out negative: that is no frame yet.
    const bool framed =
        !now.isNull() && now.left() >= 0 && now.top() >= 0 && now.right() >= 0 && now.bottom() >= 0;
    if (framed)
        knownFrame_ = now;
    return knownFrame_;
}

void MainDialog::ApplyOuterGeometry(const QRect& outer, const QMargins& frame) {
    // Where the compositor places windows the position is not ours to say; the size is.
    if (platform::CompositorPlacesWindows())
        resize(outer.marginsRemoved(frame).size());
    else
        setGeometry(outer.marginsRemoved(frame));
}

void MainDialog::SetOuterGeometry(const QRect& outer) {
    const QMargins frame = FrameMargins();
    ApplyOuterGeometry(outer, frame);
    // Until the window manager has framed the window its frame is unknown, and the rectangle
    // is placed again once it is known; else every start would grow the window by its frame
    // and move it up by its title bar. Without a window manager no frame ever comes.
    outerAwaitingFrame_ = frame.isNull() ? outer : QRect();
    framePolls_ = 0;
    if (!outerAwaitingFrame_.isNull())
        frameWatch_->start();
}

void MainDialog::PlaceOnceFramed() {
    const QMargins frame = FrameMargins();
    if (!frame.isNull() && !outerAwaitingFrame_.isNull())
        ApplyOuterGeometry(std::exchange(outerAwaitingFrame_, QRect()), frame);
    if (outerAwaitingFrame_.isNull() || ++framePolls_ >= kFramePolls)
        frameWatch_->stop();
}

void MainDialog::SetTopmost(bool on) {
    // Where it has no effect, changing the flag would only make the window anew.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on ||
        platform::CompositorPlacesWindows())
        return;
    // Changing a window flag hides the window; showing it again is not a placement change.
    const QScopedValueRollback guard(changingFlags_, true);
    const QRect keep = geometry();
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setGeometry(keep);
    if (shown)
        show();
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // What a second copy hands over from now on would not outlive the window: it opens its own.
    if (channel_)
        channel_->Refuse();
    // This close may have come while a prompt of the worker is open, and the worker waits for
    // that prompt: waiting for the worker here would never end. The run is stopped, its prompts
    // cancelled, and the window closes once the worker has finished its current archive; only
    // then may the libraries go.
    if (!workerFinished_) {
        event->ignore();
        CloseWhenWorkerEnds();
        return;
    }
    WaitForWorker();
    UnloadEngines();
    SaveOnClose();
    // Ends the dialog also when it is hidden in the tray, where the default handling would only
    // accept the event.
    event->accept();
    done(QDialog::Rejected);
}

void MainDialog::SaveOnClose() {
    if (!isMinimized() && !isMaximized()) {
        const QRect outer = geometry().marginsAdded(FrameMargins());
        const SettingsStore placement(HKEY_LOCAL_MACHINE, kPlacementKey);
        // A position the compositor chose and never told is no position to come back to.
        if (!platform::CompositorPlacesWindows()) {
            placement.WriteDword(u"Left"_qs, static_cast<std::uint32_t>(outer.left()));
            placement.WriteDword(u"Top"_qs, static_cast<std::uint32_t>(outer.top()));
        }
        placement.WriteDword(u"Height"_qs, static_cast<std::uint32_t>(outer.height()));
        placement.WriteDword(u"Width"_qs, static_cast<std::uint32_t>(outer.width()));
    }
    store_.WriteDword(u"Last View"_qs, static_cast<std::uint32_t>(archiveList_->ViewStyle()));
    if (commandLinePieces_.isEmpty())
        SaveArchiveList();
}
