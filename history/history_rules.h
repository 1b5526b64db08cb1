#pragma once

#include <QString>
#include <QStringList>

// What the history makes of the reports: which rows they give, with which icon and time stamp,
// and where "CRC OK" goes. The rows live in a RowStore: the window's list, or batch mode's
// output, which forgets them once printed. While the store is not recording, nothing is added.
class HistoryRules {
public:
    class RowStore {
    public:
        virtual bool IsRecording() const = 0;
        virtual int RowCount() const = 0;
        // Inserts a row (RowCount() appends) and returns its index. The text's buffer is the
        // rules' own: a store that keeps the row keeps a copy of its own.
        virtual int InsertRow(int row, const QString& text, int image, const QString& stamp) = 0;

    protected:
        ~RowStore() = default;
    };

    explicit HistoryRules(RowStore& rows) : rows_(rows) {}

    // A reported path gives "Created " + its folder when the folder is new, then
    // "Processed " + path; a text with "||" is a plain message; "Done" ends an archive.
    void AddTextEntry(const QString& text);
    void AddErrorEntry(const QString& subject, const QString& message);
    // Adds "Archive: " + name unless that name was already listed since the last destination
    // row, then "Destination: " + destination when there is one.
    void AddArchiveEntry(const QString& archivePath, const QString& destination);
    // "CRC OK" directly under the last destination row.
    void AddCrcOkEntry();
    // The store dropped every row: no archive row is listed since the last destination row.
    void RowsCleared() { archiveRowsSinceDestination_.clear(); }

private:
    int Append(const QString& text, int image, const QString& stamp);

    RowStore& rows_;
    QString lastCreatedFolder_;
    int lastDestinationRow_ = -1;
    QString row_;
    // The archive rows from the last row that names a destination on (that row included), all
    // an archive row looks back at: a store need not keep its rows for it.
    QStringList archiveRowsSinceDestination_;
};
