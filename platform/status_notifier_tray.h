#pragma once

// How the desktop shows the program's tray icon.
namespace platform {

// Whether the tray icon is a StatusNotifierItem on the session bus (KDE, many panels, every
// Wayland desktop with a tray) rather than a window docked in an X11 notification area. Qt
// decides this once, from whether a host has registered with the watcher when it first looks;
// so does this, and it must first be asked before Qt first looks at the tray.
bool TrayIsStatusNotifierItem();

} // namespace platform
