#pragma once

#include <atomic>
#include <functional>

namespace platform {

bool IsUiThread();

// Runs `work` on the UI thread and waits until it has finished; runs it at once when the caller
// is the UI thread. Background threads reach widgets only through this or PostToUiThread. Work
// posted before by the same thread has been carried out before `work` starts.
void RunOnUiThread(const std::function<void()>& work);

// Queues `work` for the UI thread and returns at once; runs it at once on the UI thread. The
// queue is one for all threads and keeps the order of the calls: posted work and the work of
// RunOnUiThread run in the order they were asked for. The UI thread carries out what is queued
// in batches, between its events; once it has carried out everything, it lets new work gather
// for 2 ms before it takes it, unless work whose caller waits (RunOnUiThread) comes. A caller
// waits only while the queue is very long, so a thread reporting faster than the UI can show
// never runs ahead without bound.
void PostToUiThread(std::function<void()> work);

// The same as RunOnUiThread for work that shows a modal dialog on behalf of a background thread.
// Such dialogs are shown one at a time in the order asked: nested modal loops would answer the
// first asker last.
void RunDialogOnUiThread(const std::function<void()>& work);

// Serves the UI thread's events, sleeping while there are none, until `done()` holds. It is
// asked again after every event.
void ServeEventsUntil(const std::function<bool()>& done);
// Called by a background thread as its last step: sets `finished` on the UI thread once
// everything the thread queued before has been carried out, which also wakes a
// ServeEventsUntil waiting for it.
void MarkFinished(std::atomic<bool>& finished);

} // namespace platform
