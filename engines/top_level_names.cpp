#include "engines/top_level_names.h"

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
