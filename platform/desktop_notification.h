#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The desktop's notifications (org.freedesktop.Notifications on the session bus).
namespace platform::notification {

// Called on the UI thread with the key of the action the user chose.
using ActionHandler = std::function<void(const QString& key)>;

// Shows a notification with actions given as key and label pairs. Where no session bus or no
// notification service is there, nothing is shown and nothing fails; the call never waits for
// the service.
void Show(const QString& summary, const QString& body, const QStringList& keysAndLabels,
          ActionHandler onAction);

} // namespace platform::notification
