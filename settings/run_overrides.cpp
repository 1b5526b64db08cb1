#include "settings/run_overrides.h"

#include "settings/settings_store.h"

#include <map>

namespace {

// Names compare as the store compares them: without regard to case.
std::map<QString, std::uint32_t>& Overrides() {
    static std::map<QString, std::uint32_t> overrides;
    return overrides;
}

} // namespace

void OverrideProgramValue(const QString& name, std::uint32_t value) {
    Overrides()[name.toLower()] = value;
}

std::optional<std::uint32_t> ProgramValueOverride(const QString& keyPath, const QString& name) {
    if (Overrides().empty() || keyPath.compare(kProgramKey, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto found = Overrides().find(name.toLower());
    if (found == Overrides().end())
        return std::nullopt;
    return found->second;
}

QStringList& RunExclusionMasks() {
    static QStringList masks;
    return masks;
}
