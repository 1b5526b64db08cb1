#include "engines/top_level_names.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QUtf8StringView>

void TopLevelNames::Add(const QString& entryName) {
    if (several_)
        return;
    qsizetype start = 0;
    while (start < entryName.size()) {
        qsizetype end = start;
        while (end < entryName.size() && entryName.at(end) != u'/' && entryName.at(end) != u'\\')
            ++end;
        const QStringView part = QStringView(entryName).mid(start, end - start);
        if (!part.isEmpty() && part != u".") {
            if (first_.isEmpty())
                first_ = part.toString();
            else if (part != first_)
                several_ = true;
            return;
        }
        start = end + 1;
    }
}

void TopLevelNames::AddBytes(std::string_view entryName) {
    if (several_)
        return;
    const QByteArrayView bytes(entryName.data(), static_cast<qsizetype>(entryName.size()));
    // Bytes that are no UTF-8 compare as the text Qt reads from them.
    if (!bytes.isValidUtf8()) {
        Add(QString::fromUtf8(bytes));
        return;
    }
    std::size_t start = 0;
    while (start < entryName.size()) {
        const std::size_t end = std::min(entryName.find_first_of("/\\", start), entryName.size());
        const std::string_view part = entryName.substr(start, end - start);
        if (!part.empty() && part != ".") {
            const QUtf8StringView text(part.data(), static_cast<qsizetype>(part.size()));
            if (first_.isEmpty())
                first_ = text.toString();
            else if (!QAnyStringView::equal(text, first_))
                several_ = true;
            return;
        }
        start = end + 1;
    }
}
