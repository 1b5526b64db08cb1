#include "platform/window_platform.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <algorithm>

namespace platform::window_platform {
namespace {

bool IsSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// Qt's platform plug-ins are files libq<name>.so; Wayland's is "wayland-generic". A name may
// carry options after ":".
bool PluginInstalled(const QStringList& folders, const QString& platform) {
    const QString name = platform.section(u':', 0, 0);
    const QString file =
        u"/platforms/libq"_qs + (name == u"wayland"_qs ? u"wayland-generic"_qs : name) + u".so"_qs;
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&file](const QString& folder) { return QFileInfo::exists(folder + file); });
}

// Qt aborts when the compositor it is told of is not there.
bool WaylandDisplayThere() {
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    return QFileInfo::exists(
        name.startsWith(u'/') ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name);
}

// Qt's text input over Wayland serves an input method and nothing else; on a compositor without
// a seat it crashes the first line edit that paints. Without an input method Qt's own compose
// handling serves dead keys, as it does on X11.
bool InputMethodConfigured() {
    return IsSet("QT_IM_MODULE") || IsSet("GTK_IM_MODULE") ||
           qEnvironmentVariable("XMODIFIERS").contains(u"@im="_qs);
}

const QString kNoDisplay =
    u"tamblewick: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
    u"set).\nStart it from a desktop session, or under a virtual display: xvfb-run -a "
    u"tamblewick\n"_qs;
const QString kNoWaylandSupport =
    u"tamblewick: cannot open the window: this Wayland session needs Qt's Wayland support, "
    u"which is not installed (Debian package qt6-wayland), and there is no X11 display "
    u"(XWayland, DISPLAY) to use instead.\nInstall qt6-wayland, or start the program where "
    u"XWayland runs.\n"_qs;
const QString kThroughXWayland =
    u"tamblewick: Qt's Wayland support (Debian package qt6-wayland) is not installed; the "
    u"window opens through X11 (XWayland).\n"_qs;

} // namespace

Choice Choose() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return Choose(folders);
}

Choice Choose(const QStringList& pluginFolders) {
    const auto installed = [&pluginFolders](const QString& platform) {
        return PluginInstalled(pluginFolders, platform);
    };
    Choice choice;
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) {
        // The user's choice stands; only a plug-in that is not there is said in words.
        const QStringList names = platform.split(u';', Qt::SkipEmptyParts);
        if (std::none_of(names.cbegin(), names.cend(), installed))
            choice.problem = u"tamblewick: cannot open the window: Qt's platform plug-in \""_qs +
                             platform + u"\" (QT_QPA_PLATFORM) is not installed.\n"_qs;
    } else {
        const bool waylandDisplay = WaylandDisplayThere();
        const bool xDisplay = IsSet("DISPLAY");
        if (waylandDisplay && installed(u"wayland"_qs)) {
            platform = u"wayland"_qs;
        } else if (xDisplay && installed(u"xcb"_qs)) {
            platform = u"xcb"_qs;
            if (waylandDisplay)
                choice.note = kThroughXWayland;
        } else if (waylandDisplay) {
            choice.problem = kNoWaylandSupport;
        } else if (IsSet("WAYLAND_DISPLAY")) {
            choice.problem = u"tamblewick: cannot open the window: the Wayland display \""_qs +
                             qEnvironmentVariable("WAYLAND_DISPLAY") +
                             u"\" (WAYLAND_DISPLAY) is not there.\n"_qs;
        } else if (xDisplay) {
            choice.problem = u"tamblewick: cannot open the window: Qt's X11 support (libqxcb.so) "
                             u"is not installed.\n"_qs;
        } else {
            choice.problem = kNoDisplay;
        }
        if (!platform.isEmpty())
            choice.environment.append({QByteArray("QT_QPA_PLATFORM"), platform.toUtf8()});
    }
    if (choice.problem.isEmpty() && platform.startsWith(u"wayland"_qs) && !InputMethodConfigured())
        choice.environment.append({QByteArray("QT_IM_MODULE"), QByteArray("compose")});
    return choice;
}

StartEnvironment::StartEnvironment(const Choice& choice) {
    for (const auto& [name, value] : choice.environment) {
        saved_.append({name, qEnvironmentVariableIsSet(name.constData())
                                 ? std::optional(qgetenv(name.constData()))
                                 : std::nullopt});
        qputenv(name.constData(), value);
    }
}

StartEnvironment::~StartEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

} // namespace platform::window_platform
