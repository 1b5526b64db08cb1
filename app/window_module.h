#pragma once

// The window, its widgets and every library they need live in a module of their own beside the
// executable, loaded only when a window may open: batch mode then starts on Qt Core alone.
inline constexpr char kWindowModuleFile[] = "libtamblewick-window.so";
inline constexpr char kWindowEntryPoint[] = "TamblewickWindowMain";

// The module's entry: the start of every mode but batch mode, given main's arguments; returns the
// exit code.
using WindowEntry = int (*)(int argc, char** argv);

// Loads the module and runs its entry; a module that cannot be loaded is named on standard error.
int RunWindowModule(int argc, char** argv);
