// A panel's tray as the desktops that show tray icons on the bus have it: it owns the
// StatusNotifierWatcher and a StatusNotifierHost name on the session bus and prints
// "item SERVICE PATH" for every icon that registers ("ready" once it can take them).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <cstdio>

class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    QStringList RegisteredStatusNotifierItems() const { return items_; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        // Items give their bus name, or only their object path on the bus name they call from.
        const bool path = serviceOrPath.startsWith(u'/');
        const QString service = path ? message().service() : serviceOrPath;
        const QString object = path ? serviceOrPath : u"/StatusNotifierItem"_qs;
        items_ << service + object;
        std::printf("item %s %s\n", qPrintable(service), qPrintable(object));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(service + object);
    }
    void RegisterStatusNotifierHost(const QString& service) {
        emit StatusNotifierHostRegistered();
        Q_UNUSED(service);
    }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher;
    const QString host =
        u"org.kde.StatusNotifierHost-%1"_qs.arg(QCoreApplication::applicationPid());
    if (!bus.registerObject(u"/StatusNotifierWatcher"_qs, &watcher,
                            QDBusConnection::ExportAllContents) ||
        !bus.registerService(u"org.kde.StatusNotifierWatcher"_qs) || !bus.registerService(host)) {
        std::fprintf(stderr, "no session bus, or the watcher's name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "status_notifier_host.moc"
