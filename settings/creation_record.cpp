#include "settings/creation_record.h"

#include "platform/created_paths.h"
#include "settings/settings_store.h"

namespace {

const QString kRecordKey = kProgramKey + u"\\Created"_qs;

} // namespace

QStringList RecordedCreations() {
    const SettingsStore record(HKEY_LOCAL_MACHINE, kRecordKey);
    const std::uint32_t count = record.ReadDword(u"0"_qs, 0);
    QStringList paths;
    for (std::uint32_t i = 1; i <= count; ++i)
        paths << record.ReadPath(QString::number(i), QString());
    paths.removeAll(QString());
    return paths;
}

void WriteRecordingCreations(const QStringList& files, const std::function<void()>& write) {
    const QStringList missingBefore = platform::created_paths::Missing(files);
    write();
    const QStringList missingAfter = platform::created_paths::Missing(files);
    QStringList recorded = RecordedCreations();
    const qsizetype before = recorded.size();
    for (const QString& path : missingBefore)
        if (!missingAfter.contains(path) && !recorded.contains(path))
            recorded << path;
    if (recorded.size() == before)
        return;
    const SettingsStore record(HKEY_LOCAL_MACHINE, kRecordKey);
    for (qsizetype i = before; i < recorded.size(); ++i)
        record.WriteString(QString::number(i + 1), recorded[i]);
    record.WriteDword(u"0"_qs, static_cast<std::uint32_t>(recorded.size()));
}
