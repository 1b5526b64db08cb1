/*
 * Entry of the window module. It chooses a window platform. Without a usable one it still serves
 * "/remreg" on a core application, or else prints the problem and exits with code 2. Otherwise it
 * builds the QApplication inside the chosen start environment and then runs the program.
 */
#include "app/startup.h"
#include "app/window_module.h"
#include "platform/shell.h"
#include "platform/window_platform.h"

#include <QApplication>
#include <cstdio>
#include <optional>
#include <type_traits>

extern "C" int TamblewickWindowMain(int argc, char** argv) {
    // Keeps this function's type in step with the WindowEntry pointer that RunWindowModule
    // resolves by name.
    static_assert(std::is_same_v<decltype(&TamblewickWindowMain), WindowEntry>);
    const platform::window_platform::Choice choice = platform::window_platform::Choose();
    if (!choice.problem.isEmpty()) {
        // "/remreg" opens no window, so it needs no display.
        const QCoreApplication core(argc, argv);
        if (AsksToRemoveRegistration(ProgramArguments(argc, argv)))
            return RunProgram(ProgramArguments(argc, argv));
        std::fputs(qPrintable(choice.problem), stderr);
        return 2;
    }
    if (!choice.note.isEmpty())
        std::fputs(qPrintable(choice.note), stderr);
    // The environment exists only around the QApplication constructor; std::optional lets it end
    // right after, while the application lives on.
    std::optional<platform::window_platform::StartEnvironment> environment(std::in_place, choice);
    QApplication application(argc, argv);
    environment.reset();
    platform::shell::UseDesktopIconTheme();
    // Qt has taken its own options out of argv by now.
    return RunProgram(ProgramArguments(argc, argv));
}
