#pragma once

#include <QString>

// Text as it may be shown in a row, a status line, a log or on a terminal: nothing in it can
// start a line, move the cursor or reorder what is shown. C0 control characters and DEL become
// their pictures (a line feed "␊", escape "␛"); C1 controls, the Unicode line and paragraph
// separators, the bidirectional overrides and isolates, and lone surrogates (the bytes of a
// file name that is no UTF-8) become "�".
QString VisibleText(const QString& text);
