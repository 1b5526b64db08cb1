#pragma once

class QWidget;

// Names for screen readers of the main window's controls that show no text of their own: the
// lists, the four icon buttons, the progress bars and their counters, the status line and "!".
void NameMainWindowControls(QWidget& dialog);
