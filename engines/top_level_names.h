#pragma once

#include <QString>
#include <string_view>

// The first parts of an archive's entry names, as its List step meets them: all the worker
// needs to tell whether the archive holds one item at its top or several.
class TopLevelNames {
public:
    void Clear() { *this = {}; }
    // An entry name with "/" or "\" between its folders; empty and "." parts are passed over.
    void Add(const QString& entryName);
    // The same for a name in UTF-8 as a library hands it; no text is made once the first part
    // is known.
    void AddBytes(std::string_view entryName);
    // 0 for an archive without entries; 2 stands for any number above 1.
    int Count() const { return several_ ? 2 : first_.isEmpty() ? 0 : 1; }

private:
    QString first_;
    bool several_ = false;
};
