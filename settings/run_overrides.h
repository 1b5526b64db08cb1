#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Choices a window-less run was given on its command line. They stand in for the program key's
// stored values for this process alone: nothing of them reaches the store, so a script never
// changes what the window does next.
void OverrideProgramValue(const QString& name, std::uint32_t value);
// The stand-in for a DWORD of the program's key, when the run was given one.
std::optional<std::uint32_t> ProgramValueOverride(const QString& keyPath, const QString& name);
// Masks that apply to this run beside the stored ones.
QStringList& RunExclusionMasks();
