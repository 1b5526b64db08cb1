#include "platform/desktop_geometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

constexpr int kMargin = 50;

// Start of a span of `length` wished at `wanted` within [start, start + total).
int ClampSpan(int wanted, int length, int start, int total) {
    if (wanted < start + kMargin)
        return start + kMargin;
    if (wanted + length > start + total)
        return start + total - length - kMargin;
    return wanted;
}

} // namespace

QSize DesktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

QRect AvailableArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(), DesktopSize());
}

bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(u"wayland"_qs);
}

QRect ClampToDesktop(int w, int h, int x, int y, const QRect& area) {
    return {ClampSpan(x, w, area.x(), area.width()), ClampSpan(y, h, area.y(), area.height()), w,
            h};
}

QRect ClampToDesktop(int w, int h, int x, int y, QSize desktop) {
    return ClampToDesktop(w, h, x, y, QRect(QPoint(), desktop));
}

QRect ClampToDesktop(int w, int h, int x, int y) {
    return ClampToDesktop(w, h, x, y, DesktopSize());
}

QSize FitToDesktop(QSize size, QSize desktop) {
    return size.boundedTo(desktop.shrunkBy(QMargins(kMargin, kMargin, kMargin, kMargin)));
}

} // namespace platform
