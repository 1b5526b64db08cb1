#include "support/virtual_desktop.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace tw::test {
namespace {

constexpr int kStartTimeoutMs = 5000;

int Field(const QString& text, const QString& label) {
    const QRegularExpression pattern(QRegularExpression::escape(label) + u"\\s*(-?\\d+)"_qs);
    return pattern.match(text).captured(1).toInt();
}

} // namespace

bool PollUntil(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

VirtualDesktop::VirtualDesktop(bool withTray) {
    QStringList programs = {u"Xvfb"_qs,   u"openbox"_qs, u"xdotool"_qs,
                            u"wmctrl"_qs, u"xprop"_qs,   u"xwininfo"_qs};
    if (withTray)
        programs << u"trayer"_qs;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            problem_ = program + u" is not installed"_qs;
            return;
        }
    }
    // Xvfb picks a free display itself and writes its number to the given descriptor.
    if (!StartProcess(server_, u"Xvfb"_qs,
                      {u"-displayfd"_qs, u"1"_qs, u"-screen"_qs, u"0"_qs, u"1280x900x24"_qs,
                       u"-nolisten"_qs, u"tcp"_qs}))
        return;
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartTimeoutMs)) {
    }
    if (!server_.canReadLine()) {
        problem_ = u"Xvfb did not start"_qs;
        return;
    }
    display_ = u":"_qs + QString::fromLatin1(server_.readLine()).trimmed();
    if (!StartProcess(windowManager_, u"openbox"_qs, {}) || !PollUntil([this] {
            QProcess probe;
            probe.setProcessEnvironment(Environment());
            probe.start(u"wmctrl"_qs, {u"-m"_qs});
            return probe.waitForFinished(kStartTimeoutMs) && probe.exitCode() == 0;
        })) {
        problem_ = u"openbox did not start"_qs;
        return;
    }
    if (withTray && !StartTray())
        problem_ = u"trayer did not start"_qs;
}

bool VirtualDesktop::StartTray() {
    // trayer now and then ends at once when it comes up just after the window manager.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (tray_.state() != QProcess::NotRunning) {
            tray_.kill();
            tray_.waitForFinished();
        }
        // As a desktop's panel does, it keeps its strip free of windows.
        if (!StartProcess(tray_, u"trayer"_qs,
                          {u"--edge"_qs, u"bottom"_qs, u"--SetDockType"_qs, u"true"_qs,
                           u"--SetPartialStrut"_qs, u"true"_qs, u"--heighttype"_qs, u"pixel"_qs,
                           u"--height"_qs, u"30"_qs}))
            return false;
        if (PollUntil([this] {
                return tray_.state() == QProcess::Running &&
                       !Tool(u"xdotool"_qs,
                             {u"search"_qs, u"--onlyvisible"_qs, u"--classname"_qs, u"^panel$"_qs})
                            .isEmpty();
            }))
            return true;
    }
    return false;
}

VirtualDesktop::~VirtualDesktop() {
    for (QProcess* process : {&tray_, &windowManager_, &server_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(kStartTimeoutMs))
            process->kill();
        process->waitForFinished(kStartTimeoutMs);
    }
}

bool VirtualDesktop::StartProcess(QProcess& process, const QString& program,
                                  const QStringList& arguments) {
    process.setProcessEnvironment(Environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (process.waitForStarted(kStartTimeoutMs))
        return true;
    problem_ = program + u" did not start"_qs;
    return false;
}

QProcessEnvironment VirtualDesktop::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_qs, display_);
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    return environment;
}

QString VirtualDesktop::Tool(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(program, arguments);
    tool.waitForFinished(kStartTimeoutMs);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString VirtualDesktop::VisibleWindow(const QString& titlePattern) const {
    return Tool(u"xdotool"_qs, {u"search"_qs, u"--onlyvisible"_qs, u"--name"_qs, titlePattern})
        .section(u'\n', 0, 0);
}

bool VirtualDesktop::IsViewable(const QString& window) const {
    return Tool(u"xwininfo"_qs, {u"-id"_qs, window}).contains(u"Map State: IsViewable"_qs);
}

QRect VirtualDesktop::FrameRect(const QString& window) const {
    const QString info = Tool(u"xwininfo"_qs, {u"-id"_qs, window});
    const QRect inner(Field(info, u"Absolute upper-left X:"_qs),
                      Field(info, u"Absolute upper-left Y:"_qs), Field(info, u"Width:"_qs),
                      Field(info, u"Height:"_qs));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString extents =
        Tool(u"xprop"_qs, {u"-id"_qs, window, u"_NET_FRAME_EXTENTS"_qs}).section(u'=', 1);
    const QStringList sides = extents.split(u',');
    if (sides.size() != 4)
        return inner;
    return inner.adjusted(-sides[0].toInt(), -sides[2].toInt(), sides[1].toInt(), sides[3].toInt());
}

QRect VirtualDesktop::WorkArea() const {
    // "_NET_WORKAREA(CARDINAL) = x, y, width, height", one rectangle per virtual desktop
    const QStringList values =
        Tool(u"xprop"_qs, {u"-root"_qs, u"_NET_WORKAREA"_qs}).section(u'=', 1).split(u',');
    if (values.size() < 4)
        return QRect(QPoint(), ScreenSize());
    return {values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt()};
}

bool VirtualDesktop::IsAbove(const QString& window) const {
    return Tool(u"xprop"_qs, {u"-id"_qs, window, u"_NET_WM_STATE"_qs})
        .contains(u"_NET_WM_STATE_ABOVE"_qs);
}

void VirtualDesktop::Click(const QString& window, QPoint at, int button, int count) const {
    Tool(u"xdotool"_qs, {u"mousemove"_qs, u"--window"_qs, window, QString::number(at.x()),
                         QString::number(at.y()), u"click"_qs, u"--repeat"_qs,
                         QString::number(count), u"--delay"_qs, u"80"_qs, QString::number(button)});
}

void VirtualDesktop::Keys(const QStringList& keys) const {
    Tool(u"xdotool"_qs, QStringList{u"key"_qs} + keys);
}

} // namespace tw::test
