#include "app/display_check.h"
#include "app/startup.h"
#include "app/window_module.h"
#include "platform/shell.h"

#include <QApplication>
#include <cstdio>
#include <type_traits>

extern "C" int TamblewickWindowMain(int argc, char** argv) {
    static_assert(std::is_same_v<decltype(&TamblewickWindowMain), WindowEntry>);
    if (!DisplayAvailable()) {
        // "/remreg" opens no window, so it needs no display.
        const QCoreApplication core(argc, argv);
        if (AsksToRemoveRegistration(ProgramArguments(argc, argv)))
            return RunProgram(ProgramArguments(argc, argv));
        std::fputs("tamblewick: no display to open the window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set).\nStart it from a desktop session, or under a "
                   "virtual display: xvfb-run -a tamblewick\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    platform::shell::UseDesktopIconTheme();
    // Qt has taken its own options out of argv by now.
    return RunProgram(ProgramArguments(argc, argv));
}
