#include "platform/ui_thread.h"

#include "platform/window_procedure.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {
namespace {

// Long enough that a worker never waits while the UI keeps up; short enough to bound memory.
constexpr std::size_t kQueueLimit = 65536;
// How long one turn carries out queued work before the UI thread paints and takes input.
constexpr auto kTurnBudget = std::chrono::milliseconds(15);
// How long the UI thread, having carried out everything queued, lets further reports gather
// before it takes them: a worker reporting file after file would otherwise wake it for each
// report, three wake-ups and a dozen system calls per file.
constexpr auto kGatherTime = std::chrono::milliseconds(2);

struct QueuedWork {
    std::function<void()> work;
    bool mayNest; // may open a modal loop: a prompt; its caller waits for it
};

// The one ordered queue from every background thread to the UI thread.
class UiQueue {
public:
    void Push(std::function<void()> work, bool mayNest) {
        std::unique_lock lock(mutex_);
        roomLeft_.wait(lock, [this] { return queue_.size() < kQueueLimit; });
        queue_.push_back({std::move(work), mayNest});
        // A caller that waits for its work does not wait for the gathering to end as well.
        if (drainScheduled_ && !(gathering_ && mayNest))
            return;
        drainScheduled_ = true;
        gathering_ = false;
        lock.unlock();
        ScheduleDrain();
    }

private:
    void ScheduleDrain() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { Drain(); }, Qt::QueuedConnection);
    }

    // Runs on the UI thread only. Takes what is queued in one go; work that may open a modal
    // loop lets that loop drain the rest, so nothing waits behind a prompt and the order holds.
    void Drain() {
        const auto start = std::chrono::steady_clock::now();
        bool carriedOut = false;
        for (;;) {
            if (taken_.empty() && !Take(carriedOut)) {
                if (carriedOut)
                    QTimer::singleShot(kGatherTime, QCoreApplication::instance(),
                                       [this] { Drain(); });
                return;
            }
            carriedOut = true;
            QueuedWork next = std::move(taken_.front());
            taken_.pop_front();
            if (!next.mayNest) {
                next.work();
                if (std::chrono::steady_clock::now() - start > kTurnBudget) {
                    // The window paints and takes input before the next turn.
                    ScheduleDrain();
                    return;
                }
                continue;
            }
            {
                const std::lock_guard lock(mutex_);
                drainScheduled_ = !taken_.empty();
            }
            if (!taken_.empty())
                ScheduleDrain();
            next.work();
            const std::lock_guard lock(mutex_);
            // A drain scheduled from inside the modal loop goes on from here.
            if (drainScheduled_)
                return;
            drainScheduled_ = true;
        }
    }

    // Moves the shared queue into taken_; false when it was empty. Then a drain that has just
    // carried work out gathers what comes next (the caller sets the timer that ends it), and one
    // that found nothing leaves the next work to schedule a drain.
    bool Take(bool gather) {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            drainScheduled_ = gather;
            gathering_ = gather;
            return false;
        }
        gathering_ = false;
        if (queue_.size() >= kQueueLimit)
            roomLeft_.notify_all();
        taken_.swap(queue_);
        return true;
    }

    std::mutex mutex_;
    std::condition_variable roomLeft_;
    std::deque<QueuedWork> queue_;
    bool drainScheduled_ = false;
    bool gathering_ = false;       // a drain is due when the gathering time ends
    std::deque<QueuedWork> taken_; // the UI thread's, in order before queue_
};

UiQueue& Queue() {
    static UiQueue queue;
    return queue;
}

} // namespace

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void PostToUiThread(std::function<void()> work) {
    if (IsUiThread()) {
        work();
        return;
    }
    Queue().Push(std::move(work), false);
}

void RunOnUiThread(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Queue().Push(
        [&] {
            work();
            const std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        },
        true);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

void RunDialogOnUiThread(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return;
    }
    static std::mutex oneDialogAtATime;
    const std::lock_guard lock(oneDialogAtATime);
    RunOnUiThread(work);
}

void ServeEventsUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MarkFinished(std::atomic<bool>& finished) {
    PostToUiThread([&finished] { finished = true; });
}

LRESULT SendWindowMessage(WindowProcedure& receiver, unsigned message, WPARAM wParam,
                          LPARAM lParam) {
    LRESULT result = 0;
    RunOnUiThread([&] { result = receiver.WindowProc(message, wParam, lParam); });
    return result;
}

} // namespace platform
