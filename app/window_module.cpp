/*
 * Loads the window module beside the executable and calls its entry with main's arguments. A
 * module that fails to load leaves the loader's problem text, and a module without the entry point
 * gets a text naming it.
 */
#include "app/window_module.h"

#include "platform/library.h"
#include "platform/terminal.h"

#include <string>

int RunWindowModule(int argc, char** argv) {
    std::string problem;
    const platform::LibraryHandle module = platform::LoadProgramModule(kWindowModuleFile, problem);
    WindowEntry entry = nullptr;
    if (module && !platform::ResolveProc(module, kWindowEntryPoint, entry))
        problem = std::string(kWindowModuleFile) + " has no " + kWindowEntryPoint;
    // Either failure leaves entry null, so this one check covers both; each ends with exit code 2.
    if (!entry) {
        platform::terminal::Write(platform::terminal::Stream::Error,
                                  "tamblewick: cannot load the window (" + problem + ")\n");
        return 2;
    }
    return entry(argc, argv);
}
