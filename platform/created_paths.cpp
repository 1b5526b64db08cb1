#include "platform/created_paths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace platform::created_paths {

QStringList Missing(const QStringList& files) {
    QStringList missing;
    for (const QString& file : files) {
        for (QString path = QDir::cleanPath(file); !path.isEmpty() && !QFileInfo::exists(path);
             path = QFileInfo(path).path()) {
            if (missing.contains(path) || path == u"/"_qs || path == u"."_qs)
                break;
            missing << path;
        }
    }
    return missing;
}

void RemoveEmpty(QStringList paths) {
    // A folder's own paths are longer than it: longest first empties the folders before them.
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;
        if (info.isDir())
            QDir().rmdir(path); // only an empty folder goes
        else if (info.isFile() && info.size() == 0)
            QFile::remove(path);
    }
}

} // namespace platform::created_paths
