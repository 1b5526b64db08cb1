#include "platform/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <map>

namespace platform::notification {

namespace {

const QString kService = u"org.freedesktop.Notifications"_qs;
const QString kPath = u"/org/freedesktop/Notifications"_qs;

// Hears the service's ActionInvoked and NotificationClosed signals for the notifications it
// showed, and forgets each once it is closed.
class ActionListener : public QObject {
    Q_OBJECT
public:
    static ActionListener& Instance() {
        static auto* listener = new ActionListener;
        return *listener;
    }

    void Await(unsigned id, ActionHandler handler) {
        if (!connected_) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(kService, kPath, kService, u"ActionInvoked"_qs, this,
                        SLOT(OnAction(uint, QString)));
            bus.connect(kService, kPath, kService, u"NotificationClosed"_qs, this,
                        SLOT(OnClosed(uint, uint)));
            connected_ = true;
        }
        handlers_[id] = std::move(handler);
    }

private slots:
    void OnAction(uint id, const QString& key) {
        const auto found = handlers_.find(id);
        if (found != handlers_.end() && found->second)
            found->second(key);
    }
    void OnClosed(uint id, uint) { handlers_.erase(id); }

private:
    bool connected_ = false;
    std::map<unsigned, ActionHandler> handlers_;
};

} // namespace

void Show(const QString& summary, const QString& body, const QStringList& keysAndLabels,
          ActionHandler onAction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_qs);
    call << u"Tamblewick"_qs << 0u << u"tamblewick"_qs << summary << body << keysAndLabels
         << QVariantMap{{u"desktop-entry"_qs, u"tamblewick"_qs}} << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [onAction = std::move(onAction)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         if (!reply.isError() && onAction)
                             ActionListener::Instance().Await(reply.value(), onAction);
                         finished->deleteLater();
                     });
}

} // namespace platform::notification

#include "desktop_notification.moc"
