/*
 * Pumps events in 10 ms slices while any item view under the window has updates disabled, stopping
 * at 2000 ms, then runs one final pass over pending events.
 */
#include "tools/capture/settle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>

void Settle(QWidget& window) {
    const auto waiting = [&window] {
        for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
            if (!view->updatesEnabled())
                return true;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (waiting() && clock.elapsed() < 2000);
    QApplication::processEvents();
}
