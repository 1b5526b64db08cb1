#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The longest pause of the user interface while it lives: a 10 ms tick on the UI thread, and
// the widest gap between two ticks.
class LongestPause {
public:
    LongestPause() {
        QObject::connect(&tick_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
        tick_.start(10);
        sinceTick_.start();
    }

    qint64 Milliseconds() const { return longest_; }

private:
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
    QTimer tick_;
};
