#pragma once

class QWidget;

// Tells the user of settings-store problems (platform/store_problems.h): those met so far and
// those met later, each once.

// In a message box over `window`, shown from the window's own thread, while this object lives.
class StoreProblemNotice {
public:
    explicit StoreProblemNotice(QWidget& window);
    ~StoreProblemNotice();
    StoreProblemNotice(const StoreProblemNotice&) = delete;
    StoreProblemNotice& operator=(const StoreProblemNotice&) = delete;
};
