#include "engines/engine_conventions.h"

#include "archives/naming.h"
#include "reporting/reporting.h"
#include "settings/option_defaults.h"
#include "settings/settings_store.h"
#include "twlib/exclude_mask.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <string>
#include <vector>

QStringList& ExclusionMasks() {
    static QStringList masks;
    return masks;
}

namespace {

// The masks in UTF-8, made again only when the list is another: asked for every entry. The copy
// kept shares the list's data, so any change to the list detaches it from the copy.
const std::vector<std::string>& MaskBytes(const QStringList& masks) {
    thread_local QStringList seen;
    thread_local std::vector<std::string> bytes;
    if (!seen.isSharedWith(masks) || seen.size() != masks.size()) {
        seen = masks;
        bytes.clear();
        for (const QString& mask : masks)
            bytes.push_back(mask.toStdString());
    }
    return bytes;
}

bool IsValidUtf8(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
}

} // namespace

// The libraries apply the masks they are handed with this same rule, so an entry the history
// calls excluded is never written, and the other way round.
bool IsExtractAllowed(const QString& name) {
    // Read without detaching: asked for every entry, and from the worker's thread.
    const QStringList& masks = ExclusionMasks();
    if (masks.isEmpty())
        return true;
    const QByteArray utf8Name = name.toUtf8();
    return !twlib::MatchesAnyMask({utf8Name.constData(), static_cast<std::size_t>(utf8Name.size())},
                                  MaskBytes(masks));
}

bool IsExtractAllowedBytes(std::string_view name) {
    const QStringList& masks = ExclusionMasks();
    if (masks.isEmpty())
        return true;
    if (!IsValidUtf8(name))
        return IsExtractAllowed(Utf8Text(name));
    return !twlib::MatchesAnyMask(name, MaskBytes(masks));
}

bool IsFolderEntry(const QString& name) {
    const QStringView trimmed = QStringView(name).trimmed();
    return !trimmed.isEmpty() && (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\'));
}

std::size_t LengthWithoutSpaceAtEnd(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0) {
        // ASCII, the common end, needs no decoding.
        if (const auto last = static_cast<unsigned char>(name[end - 1]); last < 0x80) {
            if (!QChar::isSpace(last))
                break;
            --end;
            continue;
        }
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 &&
               (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
            --start;
        const std::string_view last = name.substr(start, end - start);
        if (!IsValidUtf8(last))
            return std::string_view::npos;
        // Every white space character lies in the basic plane: one UTF-16 unit.
        QChar units[8];
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QChar* unitsEnd =
            decoder.appendToBuffer(units, QByteArrayView(last.data(), qsizetype(last.size())));
        if (unitsEnd - units != 1 || !units[0].isSpace())
            break;
        end = start;
    }
    return end;
}

bool IsFolderEntryBytes(std::string_view name) {
    const std::size_t end = LengthWithoutSpaceAtEnd(name);
    if (end == std::string_view::npos)
        return IsFolderEntry(Utf8Text(name));
    return end > 0 && (name[end - 1] == '/' || name[end - 1] == '\\');
}

bool IsUnsafeEntryName(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter())
        return true;
    // Asked for every entry: the common name without ".." is not split at all.
    if (!name.contains(QStringLiteral("..")))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return name.split(separators).contains(QStringLiteral(".."));
}

bool IsUnsafeEntryNameBytes(std::string_view name) {
    if (name.empty())
        return false;
    // A drive letter that is no ASCII one is a letter the text's rule knows.
    if (static_cast<unsigned char>(name[0]) >= 0x80 && name.substr(0, 5).find(':') != name.npos)
        return IsUnsafeEntryName(Utf8Text(name));
    if (name[0] == '/' || name[0] == '\\')
        return true;
    const char first = name[0];
    if (name.size() >= 2 && name[1] == ':' &&
        ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return true;
    if (name.find("..") == name.npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

void ReadUtf8Into(QString& into, std::string_view utf8) {
    // Most names are ASCII, which needs no decoder.
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const auto size = static_cast<qsizetype>(utf8.size());
        if (!into.isDetached())
            into = QString(size, Qt::Uninitialized);
        into.resize(size);
        std::copy(utf8.begin(), utf8.end(), reinterpret_cast<char16_t*>(into.data()));
        return;
    }
    // As QString::fromUtf8: a byte-order mark at the start is no part of the name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const auto bytes = QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const qsizetype room = decoder.requiredSpace(bytes.size());
    if (!into.isDetached())
        into = QString(room, Qt::Uninitialized);
    else if (into.size() < room)
        into.resize(room);
    const QChar* end = decoder.appendToBuffer(into.data(), bytes);
    into.truncate(end - into.constData());
}

QString Utf8Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool OverwriteEnabled() {
    return ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", kOverwriteDefault) != 0;
}

int AnswerVolumeRequest(const QString& volume, VolumeRequest request) {
    if (request == VolumeRequest::Missing) {
        if (FileExists(volume))
            return 1;
        ReportError(FileNameOf(volume), "Cannot find archive");
        return 0;
    }
    if (request == VolumeRequest::MovingOn)
        ReportArchive(volume, "");
    return 1;
}

bool KeepBothEnabled() {
    return ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Keep Both", 0) != 0;
}
