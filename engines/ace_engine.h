#pragma once

#include "engines/top_level_names.h"
#include "platform/library.h"

#include <QString>
#include <functional>

// Drives libunacev2 ("UnAceV2.Dll"): whole-archive operations whose events arrive through four
// callback routines, each answered 0 (go on), 1 (skip this one) or 2 (cancel).
class AceEngine {
public:
    // A library without one of its entry points is named through `showMessage` (a message box
    // in the window, standard error in batch mode).
    bool Load(const std::function<void(const QString& message)>& showMessage);
    void Unload();
    bool IsLoaded() const { return loaded_; }

    // With a destination, a library that can keeps what the probe's or the test's decoding
    // gives in its file system, for the extraction that follows.
    bool Probe(const QString& archive, const QString& destination = {});
    bool List(const QString& archive);
    bool Test(const QString& archive, const QString& destination = {});
    bool Extract(const QString& archive, const QString& destination);
    // What the last List met at the archive's top.
    const TopLevelNames& ListedTopLevel() const;

private:
    bool loaded_ = false;
    platform::LibraryHandle library_ = nullptr;
};

AceEngine& TheAceEngine();
