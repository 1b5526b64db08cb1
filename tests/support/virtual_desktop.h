#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tw::test {

// A throw-away X desktop for tests that need a real window manager: its own Xvfb with openbox
// and, when asked, a notification-area host (trayer), driven through xdotool, wmctrl and the X
// utilities. Everything it started ends with it.
class VirtualDesktop {
public:
    explicit VirtualDesktop(bool withTray);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Empty while the desktop runs; otherwise why it does not (a missing program, for a skip).
    const QString& Problem() const { return problem_; }
    QSize ScreenSize() const { return {1280, 900}; }
    // The screen less the strip the tray's panel reserves at the bottom, as the window manager
    // tells it.
    QRect WorkArea() const;

    // The test's own environment, pointed at this desktop.
    QProcessEnvironment Environment() const;
    // Runs one of the desktop tools on this desktop; its standard output, trimmed.
    QString Tool(const QString& program, const QStringList& arguments) const;

    // The first mapped and viewable top-level window whose title matches `titlePattern` (a
    // POSIX regular expression, compared ignoring case), or empty.
    QString VisibleWindow(const QString& titlePattern) const;
    bool IsViewable(const QString& window) const;
    // The window's outer rectangle: its own place and size plus the frame the window manager
    // reports around it.
    QRect FrameRect(const QString& window) const;
    bool IsAbove(const QString& window) const;
    // Clicks (button 1 or 3) at a point inside the window, `count` times in a row.
    void Click(const QString& window, QPoint at, int button = 1, int count = 1) const;
    void Keys(const QStringList& keys) const;

private:
    bool StartProcess(QProcess& process, const QString& program, const QStringList& arguments);
    bool StartTray();
    QString display_;
    QString problem_;
    QProcess server_;
    QProcess windowManager_;
    QProcess tray_;
};

// Polls `ready` (serving no events) until it holds or `timeoutMs` has passed; whether it held.
bool PollUntil(const std::function<bool()>& ready, int timeoutMs = 5000);

} // namespace tw::test
