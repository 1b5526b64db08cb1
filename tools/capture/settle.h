#pragma once

class QWidget;

// Runs the events until the window's lists paint again: they hold back their repaints for a
// moment after rows arrive, and a picture taken meanwhile shows whatever the window's buffer held
// before. Gives up after two seconds.
void Settle(QWidget& window);
