#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What screen readers learn of a ClassicProgressBar: a progress bar with its position in its
// range, as of Qt's own progress bar; a plain widget would be read as an empty pane.
QAccessibleInterface* AccessibleProgressBar(const QString& className, QObject* object);
