#include "platform/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <map>
#include <optional>

namespace platform::notification {

namespace {

const QString kService = u"org.freedesktop.Notifications"_qs;
const QString kPath = u"/org/freedesktop/Notifications"_qs;

// Hears the service's ActionInvoked and NotificationClosed signals for the notifications it
// showed, and forgets each once it is closed. The service's signals reach every program on the
// bus; a choice whose notification is not yet known is kept only while a call awaits its reply,
// since the user may answer before the reply says which notification was shown.
class ActionListener : public QObject {
    Q_OBJECT
public:
    static ActionListener& Instance() {
        static auto* listener = new ActionListener;
        return *listener;
    }

    void Sent() {
        if (!connected_) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(kService, kPath, kService, u"ActionInvoked"_qs, this,
                        SLOT(OnAction(uint, QString)));
            bus.connect(kService, kPath, kService, u"NotificationClosed"_qs, this,
                        SLOT(OnClosed(uint, uint)));
            connected_ = true;
        }
        ++awaited_;
    }

    // `id`: the notification shown, none where the service refused or is missing.
    void Answered(std::optional<unsigned> id, ActionHandler handler) {
        --awaited_;
        if (id && handler) {
            if (const auto early = early_.find(*id); early != early_.end())
                handler(early->second);
            else
                handlers_[*id] = std::move(handler);
        }
        if (awaited_ == 0)
            early_.clear();
    }

private slots:
    void OnAction(uint id, const QString& key) {
        if (const auto found = handlers_.find(id); found != handlers_.end())
            found->second(key);
        else if (awaited_ > 0)
            early_[id] = key;
    }
    void OnClosed(uint id, uint) { handlers_.erase(id); }

private:
    bool connected_ = false;
    int awaited_ = 0;
    std::map<unsigned, ActionHandler> handlers_;
    std::map<unsigned, QString> early_;
};

} // namespace

void Show(const QString& summary, const QString& body, const QStringList& keysAndLabels,
          ActionHandler onAction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_qs);
    // The window's desktop entry, so that the desktop shows the entry's name and groups the
    // notification with the window.
    QVariantMap hints;
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints[u"desktop-entry"_qs] = QGuiApplication::desktopFileName();
    call << u"Tamblewick"_qs << 0u << u"tamblewick"_qs << summary << body << keysAndLabels << hints
         << -1;
    ActionListener::Instance().Sent();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [onAction = std::move(onAction)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         ActionListener::Instance().Answered(
                             reply.isError() ? std::nullopt : std::optional(reply.value()),
                             onAction);
                         finished->deleteLater();
                     });
}

} // namespace platform::notification

#include "desktop_notification.moc"
