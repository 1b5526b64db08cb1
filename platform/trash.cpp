#include "platform/trash.h"

#include "platform/path_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Qt writes the original path of a trashed file unescaped, while the trash's readers expect it
// percent-encoded; names with blanks or non-ASCII letters could then not be restored.
void EncodeOriginalPath(const QString& trashedFile, const QString& originalPath) {
    const QFileInfo trashed(trashedFile);
    const QString info =
        trashed.dir().absoluteFilePath("../info/" + trashed.fileName() + ".trashinfo");
    QFile in(info);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QByteArrayList lines = in.readAll().split('\n');
    in.close();
    for (QByteArray& line : lines)
        if (line.startsWith("Path="))
            line = "Path=" + QUrl::toPercentEncoding(originalPath, "/");
    QSaveFile out(info);
    if (out.open(QIODevice::WriteOnly) && out.write(lines.join('\n')) >= 0)
        out.commit();
}

std::string AbsoluteBytes(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    return PathBytes(QDir::currentPath()) + '/' + path;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Qt reaches files through their names as UTF-8 text, which a name with bytes that are no UTF-8
// does not survive: such a file goes to the home trash by its bytes, the way Qt moves the
// others (an info file claimed first, then the file renamed beside it).
bool MoveBytesToHomeTrash(const std::string& path) {
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info"))
        return false;
    const std::string original = AbsoluteBytes(path);
    const std::string name = original.substr(original.rfind('/') + 1);
    const QByteArray info =
        "[Trash Info]\nPath=" + QByteArray::fromStdString(original).toPercentEncoding("/") +
        "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(u"yyyy-MM-ddThh:mm:ss"_qs).toLatin1() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string trashName = attempt == 1 ? name : name + '.' + std::to_string(attempt);
        const std::string infoPath = PathBytes(trash) + "/info/" + trashName + ".trashinfo";
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        const bool written = WriteAll(fd, info);
        ::close(fd);
        if (written &&
            ::rename(path.c_str(), (PathBytes(trash) + "/files/" + trashName).c_str()) == 0)
            return true;
        ::unlink(infoPath.c_str());
        return false;
    }
    return false;
}

} // namespace

bool MoveToTrash(const QString& path) {
    const std::string bytes = PathBytes(path);
    if (QFile::encodeName(path).toStdString() != bytes)
        return MoveBytesToHomeTrash(bytes);
    const QString original = QFileInfo(path).absoluteFilePath();
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed))
        return false;
    EncodeOriginalPath(trashed, original);
    return true;
}

} // namespace platform
