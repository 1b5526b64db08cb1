#pragma once

#include "archives/naming.h"

#include <QDateTime>
#include <QString>

class HistoryList;
class QWidget;

// "Write To File..": writes the whole history into a new file named after the day of `now` and
// opens the folder that holds it; problems are told in message boxes owned by `owner`.
// The files go to "logs/" in `programFolder`, or to $XDG_DATA_HOME/tamblewick/logs/ for an
// installed program (below /usr) and when no file can be created there.
void WriteLogFile(const HistoryList& history, QWidget* owner,
                  const QString& programFolder = ModuleFolder(),
                  const QDateTime& now = QDateTime::currentDateTime());
