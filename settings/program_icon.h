#pragma once

#include <QString>

// The program's file icon, beside the program. The class key keeps naming the Windows icon;
// desktop entries and launchers name the SVG, since icon themes read only PNG, SVG and XPM.
inline const QString kClassIconFile = QStringLiteral("twfileicon.ico");
inline const QString kDesktopIconFile = QStringLiteral("twfileicon.svg");
