#include "engines/engine_conventions.h"

#include "archives/naming.h"
#include "reporting/reporting.h"
#include "settings/option_defaults.h"
#include "settings/settings_store.h"
#include "twlib/exclude_mask.h"

#include <QRegularExpression>

QStringList& ExclusionMasks() {
    static QStringList masks;
    return masks;
}

// The libraries apply the masks they are handed with this same rule, so an entry the history
// calls excluded is never written, and the other way round.
bool IsExtractAllowed(const QString& name) {
    // Read without detaching: asked for every entry, and from the worker's thread.
    const QStringList& masks = ExclusionMasks();
    if (masks.isEmpty())
        return true;
    const QByteArray utf8Name = name.toUtf8();
    for (const QString& mask : masks) {
        const QByteArray utf8Mask = mask.toUtf8();
        if (twlib::MatchesMask({utf8Name.constData(), static_cast<std::size_t>(utf8Name.size())},
                               {utf8Mask.constData(), static_cast<std::size_t>(utf8Mask.size())}))
            return false;
    }
    return true;
}

bool IsFolderEntry(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\'));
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
