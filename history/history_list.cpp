#include "history/history_list.h"

#include "platform/ui_thread.h"

HistoryList::HistoryList(QWidget* parent) : FileListCtrl(parent) {
    SetViewStyle(Details);
    SetMultipleSelection(false);
}

void HistoryList::AddCrcOkEntry() {
    platform::RunOnUiThread([this] { rules_.AddCrcOkEntry(); });
}

// Rows are kept for the whole run: each in a buffer of its own, without the spare room of the
// appends that made it.
int HistoryList::InsertRow(int row, const QString& text, int image, const QString& stamp) {
    QString kept = text;
    if (kept.capacity() > kept.size())
        kept.squeeze();
    return InsertItem(row, kept, image, {stamp});
}

void HistoryList::Clear() {
    DeleteAllItems();
    rules_.RowsCleared();
}

QString HistoryList::StatusTextForClick() const {
    if (SelectedRows().isEmpty())
        return u" Done."_qs;
    QString text = u" "_qs + ItemText(SelectionMark(), 0);
    for (const char16_t* prefix : {u"Processed ", u"Destination: ", u"Archive: ", u"Error: "})
        text.remove(QStringView(prefix).toString());
    return text;
}
