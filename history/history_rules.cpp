#include "history/history_rules.h"

#include "archives/fixed_icons.h"
#include "archives/naming.h"
#include "history/time_stamps.h"
#include "history/visible_text.h"

namespace {

// The folder part of a reported path: up to the last backslash, else up to the last slash.
QStringView ReportedFolder(const QString& text) {
    qsizetype end = text.lastIndexOf(u'\\');
    if (end < 0)
        end = text.lastIndexOf(u'/');
    return end < 0 ? QStringView() : QStringView(text).left(end + 1);
}

// Whether the text holds the words. A row for every entry is looked through for a few words:
// a look for their first character, which most rows lack, is far quicker than a look for them.
bool Holds(const QString& text, QStringView words) {
    return text.contains(words.front()) && text.contains(words);
}

bool NamesSubject(const QString& message) {
    for (const char16_t* marker :
         {u"Matched", u"Cannot find archive", u"File already exists", u"Invalid password"})
        if (message.contains(QStringView(marker)))
            return true;
    return false;
}

} // namespace

// Every row goes through here, so the window, the log file and batch mode's output all show
// what an archive names without letting it forge a row or drive a terminal.
int HistoryRules::Append(const QString& text, int image, const QString& stamp) {
    const QString shown = VisibleText(text);
    if (Holds(shown, u"Destination:"))
        archiveRowsSinceDestination_.clear();
    if (shown.startsWith(u"Archive: "))
        archiveRowsSinceDestination_ << shown;
    return rows_.InsertRow(rows_.RowCount(), shown, image, stamp);
}

void HistoryRules::AddTextEntry(const QString& text) {
    if (!rows_.IsRecording() || text.isEmpty())
        return;
    if (text == u"Done") {
        Append(text, FixedIcons::Ok, QString());
        return;
    }
    const QString stamp = CurrentStamp();
    const QStringView folder = ReportedFolder(text);
    if (!folder.isEmpty() && folder != lastCreatedFolder_) {
        lastCreatedFolder_ = folder.toString();
        Append(u"Created "_qs + lastCreatedFolder_, FixedIcons::FolderCreated, stamp);
    }
    if (Holds(text, u"||")) {
        QString row = text;
        row.remove(u"||"_qs);
        Append(row, FixedIcons::Processed, stamp);
        return;
    }
    // A row for every entry: made in the buffer of the one before, which a store that keeps
    // its rows has copied.
    if (!row_.isDetached())
        row_.clear();
    row_.truncate(0);
    row_.append(u"Processed ").append(text);
    Append(row_, FixedIcons::Processed, stamp);
}

void HistoryRules::AddErrorEntry(const QString& subject, const QString& message) {
    if (!rows_.IsRecording())
        return;
    QString row = message;
    if (NamesSubject(message))
        row += u" - "_qs + subject.toLower();
    Append(u"Error: "_qs + row, FixedIcons::Error, CurrentStamp());
}

void HistoryRules::AddArchiveEntry(const QString& archivePath, const QString& destination) {
    if (!rows_.IsRecording())
        return;
    const QString stamp = CurrentStamp();
    if (!archivePath.isEmpty()) {
        const QString archiveRow = u"Archive: "_qs + FileNameOf(archivePath);
        if (archiveRowsSinceDestination_.contains(VisibleText(archiveRow)))
            return;
        Append(archiveRow, FixedIcons::Ok, stamp);
    }
    if (!destination.isEmpty())
        lastDestinationRow_ = Append(u"Destination: "_qs + destination, FixedIcons::Ok, stamp);
}

void HistoryRules::AddCrcOkEntry() {
    if (!rows_.IsRecording())
        return;
    // Without a destination row yet there is nothing to stand under: append.
    const int row = lastDestinationRow_ < 0 ? rows_.RowCount() : lastDestinationRow_ + 1;
    rows_.InsertRow(row, u"CRC OK"_qs, FixedIcons::Processed, CurrentStamp());
}
