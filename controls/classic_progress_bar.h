#pragma once

#include "controls/progress_range.h"

#include <QColor>
#include <QWidget>

// A progress bar with the classic control's rules (ProgressRange).
class ClassicProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ClassicProgressBar(QWidget* parent = nullptr);

    void SetRange(int low, int high); // each bound keeps its low 16 bits
    void SetPos(int position);
    int Pos() const { return range_.Pos(); }
    int RangeLow() const { return range_.RangeLow(); }
    int RangeHigh() const { return range_.RangeHigh(); }
    void SetBarColour(const QColor& colour);
    QColor BarColour() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProgressRange range_;
    QColor bar_{0, 0, 128};
};
