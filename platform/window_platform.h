#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// How the window reaches the display, decided before the application object exists: natively on
// Wayland, through X11 (XWayland) when Qt's Wayland support is missing, and a clear word instead
// of Qt's abort when neither can be had.
namespace platform::window_platform {

struct Choice {
    // Not empty: no window can open, and what the user can do about it.
    QString problem;
    // Not empty: a remark for standard error, as when X11 stands in for Wayland.
    QString note;
    // The environment the application object must start with.
    QList<std::pair<QByteArray, QByteArray>> environment;
};

// `pluginFolders`: where Qt's plug-ins are looked for (each holding "platforms/").
Choice Choose(const QStringList& pluginFolders);
Choice Choose();

// Sets the choice's environment while it lives; afterwards the programs the window starts see
// the user's own again.
class StartEnvironment {
public:
    explicit StartEnvironment(const Choice& choice);
    ~StartEnvironment();
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

} // namespace platform::window_platform
