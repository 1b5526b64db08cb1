#pragma once

#include <QString>
#include <functional>

// Loads the three libraries in the order ACE, RAR, ZIP; each one that fails is named through
// `showMessage` (a missing library, a library without an entry point), and every run then
// refuses to start; the 7z library and libunpack are loaded after them and may be missing. Runs
// on the UI thread.
void LoadEngines(const std::function<void(const QString& message)>& showMessage);
// Releases them at close, in the order ACE, ZIP, RAR, 7z.
void UnloadEngines();
