#pragma once

// The threads of the update checks. Both calls belong to the UI thread.

// Starts CheckForUpdate on a new thread and returns at once; a check already running goes on.
void StartUpdateCheck();

// Tells every running check to give up at once, without reporting anything more or asking
// anything, and waits for them while serving the UI thread, whose calls they may be waiting
// for. The receiver of their reports must stay until this returns; checks started afterwards
// run normally.
void EndUpdateChecks();
