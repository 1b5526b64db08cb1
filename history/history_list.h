#pragma once

#include "archives/file_list_ctrl.h"
#include "history/history_rules.h"

// What happened during the runs, one row per event with an icon and a time stamp in the hidden
// second column, as HistoryRules makes them. While Recording() is off, nothing is added.
class HistoryList : public FileListCtrl, private HistoryRules::RowStore {
    Q_OBJECT
public:
    explicit HistoryList(QWidget* parent = nullptr);

    void AddTextEntry(const QString& text) { rules_.AddTextEntry(text); }
    void AddErrorEntry(const QString& subject, const QString& message) {
        rules_.AddErrorEntry(subject, message);
    }
    void AddArchiveEntry(const QString& archivePath, const QString& destination) {
        rules_.AddArchiveEntry(archivePath, destination);
    }
    // Callable from any thread.
    void AddCrcOkEntry();
    // Clears the rows; the remembered folder and destination row stay.
    void Clear();

    // What a click on the list shows in the status line.
    QString StatusTextForClick() const;

private:
    bool IsRecording() const override { return Recording(); }
    int RowCount() const override { return ItemCount(); }
    int InsertRow(int row, const QString& text, int image, const QString& stamp) override;

    HistoryRules rules_{*this};
};
