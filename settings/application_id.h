#pragma once

#include <QString>

// The program's name towards the desktop: the AppStream id, the Wayland app id, and with
// ".desktop" the packaged menu entry's id, so the compositor matches the window to that entry
// and its icon.
inline const QString kApplicationId = QStringLiteral("net.tamblewick.tamblewick");
inline const QString kPackagedDesktopId = kApplicationId + QStringLiteral(".desktop");
// The packaged entry's id before it followed the application id; users' lists may still name it.
inline const QString kEarlierPackagedDesktopId = QStringLiteral("tamblewick.desktop");
