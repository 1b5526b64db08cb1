#!/usr/bin/env bash
# Runs a test program on a throw-away Wayland desktop (weston, headless, no X server) with a
# session bus of its own where dbus-run-session is there; skips (exit 77) where the desktop
# tool, weston or Qt's Wayland support cannot be had.
#   under_wayland.sh WITH_DESKTOP PROGRAM [ARG...]
set -u
tool=$1; shift
[ -x "$tool" ] || { echo "SKIP: $tool is not there"; exit 77; }
if [ "$(id -u)" != 0 ] && { ! command -v weston >/dev/null || ! dpkg -s qt6-wayland >/dev/null 2>&1; }; then
    echo "SKIP: weston or qt6-wayland is not installed"; exit 77
fi
# Without it, no test may reach the user's own bus.
bus="env -u DBUS_SESSION_BUS_ADDRESS"; command -v dbus-run-session >/dev/null && bus="dbus-run-session --"
# Each test moves XDG_RUNTIME_DIR, where the compositor's socket is: the test gets its full path.
"$tool" --wayland -- $bus sh -c 'WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY exec "$0" "$@"' "$@"
rc=$?
# The tool's own failure to bring up the desktop; a failed test ends with 1.
[ $rc = 2 ] && { echo "SKIP: no Wayland desktop"; exit 77; }
exit $rc
