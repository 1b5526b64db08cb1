#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>

// The pauses of the user interface while it lives: a 10 ms tick on the UI thread, and the
// widest gaps between two ticks. On a shared machine a gap may be the thread waiting for a core
// rather than working, so each gap's CPU time on the UI thread is taken too.
class LongestPause {
public:
    static constexpr qint64 kNoticeableMs = 50;

    LongestPause() {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 gap = sinceTick_.restart();
            const qint64 cpu = ThreadCpuMs();
            const qint64 busy = cpu - cpuAtTick_;
            cpuAtTick_ = cpu;
            if (gap > longest_) {
                longest_ = gap;
                busyInLongest_ = busy;
            }
            longestBusy_ = std::max(longestBusy_, busy);
            if (gap > kNoticeableMs)
                ++noticeable_;
        });
        tick_.start(10);
        sinceTick_.start();
        cpuAtTick_ = ThreadCpuMs();
    }

    qint64 Milliseconds() const { return longest_; }
    // The UI thread's CPU time within the longest pause.
    qint64 BusyInLongest() const { return busyInLongest_; }
    // The most CPU time the UI thread spent between two ticks.
    qint64 LongestBusy() const { return longestBusy_; }
    int PausesOverNoticeable() const { return noticeable_; }

private:
    static qint64 ThreadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    }

    QElapsedTimer sinceTick_;
    qint64 cpuAtTick_ = 0;
    qint64 longest_ = 0;
    qint64 busyInLongest_ = 0;
    qint64 longestBusy_ = 0;
    int noticeable_ = 0;
    QTimer tick_;
};
