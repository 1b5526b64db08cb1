#pragma once

#include <algorithm>

// The classic progress control's rules: 16-bit unsigned bounds, a position pulled into the
// range, and an empty bar when the range is empty.
class ProgressRange {
public:
    void SetRange(int low, int high) { // each bound keeps its low 16 bits
        low_ = low & 0xFFFF;
        high_ = high & 0xFFFF;
        SetPos(position_);
    }
    void SetPos(int position) {
        position_ = high_ > low_ ? std::clamp(position, low_, high_) : low_;
    }
    int Pos() const { return position_; }
    int RangeLow() const { return low_; }
    int RangeHigh() const { return high_; }

private:
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};
