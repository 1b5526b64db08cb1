/*
 * Paints a flat bar whose filled part is the position's share of the range, and tells screen
 * readers each time the position moves. ProgressRange keeps the range and position rules; each
 * setter here only stores its value and schedules a repaint.
 */
#include "controls/classic_progress_bar.h"

#include "controls/accessible_progress_bar.h"

#include <QAccessible>
#include <QPainter>

ClassicProgressBar::ClassicProgressBar(QWidget* parent) : QWidget(parent) {
    // The static's initializer runs only for the first bar built, so the accessibility factory is
    // installed once per process.
    static const bool readable = (QAccessible::installFactory(AccessibleProgressBar), true);
    Q_UNUSED(readable);
}

void ClassicProgressBar::SetRange(int low, int high) {
    range_.SetRange(low, high);
    update();
}

void ClassicProgressBar::SetPos(int position) {
    const int before = range_.Pos();
    range_.SetPos(position);
    update();
    // The event goes out only when the position really moved after clamping, and only while an
    // assistive client is listening.
    if (range_.Pos() != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, range_.Pos());
        QAccessible::updateAccessibility(&changed);
    }
}

void ClassicProgressBar::SetBarColour(const QColor& colour) {
    bar_ = colour;
    update();
}

void ClassicProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Window).lighter(104));
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(frame);
    const int low = range_.RangeLow();
    const int high = range_.RangeHigh();
    if (high <= low)
        return;
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    // Widened to 64 bits before multiplying. For an inner width of 96, range 0 to 100 and position
    // 50, 96 * 50 / 100 gives 48 filled pixels.
    const int filled = static_cast<int>(static_cast<long long>(inner.width()) *
                                        (range_.Pos() - low) / (high - low));
    painter.fillRect(QRect(inner.topLeft(), QSize(filled, inner.height())), bar_);
}
