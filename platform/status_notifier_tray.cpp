#include "platform/status_notifier_tray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>

namespace platform {

namespace {

bool HostRegisteredWithWatcher() {
    // Qt's unix platform themes draw the icon through the bus; offscreen and minimal have none.
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && platform != u"wayland")
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = u"org.kde.StatusNotifierWatcher"_qs;
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusInterface properties(watcher, u"/StatusNotifierWatcher"_qs, watcher, bus);
    return properties.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

bool TrayIsStatusNotifierItem() {
    static const bool answer = HostRegisteredWithWatcher();
    return answer;
}

} // namespace platform
