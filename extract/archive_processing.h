#pragma once

#include "engines/top_level_names.h"

#include <QString>
#include <functional>
#include <optional>

// One archive through the engine that handles it: recognition, then list, test and extract,
// with the status texts. The extension decides before recognition does, except for ".exe".
// `decide`, when given, names the destination once the archive is listed, from what its List
// met at the top (`destination` serves the listing alone); nothing ends the archive there, its
// rows having said why.
using DestinationDecision = std::function<std::optional<QString>(const TopLevelNames& top)>;
void ProcessArchive(const QString& archive, const QString& destination,
                    const DestinationDecision& decide = {});
// For self-extracting files, whose extension says nothing of their kind: recognition alone.
void ProcessExecutableArchive(const QString& archive, const QString& destination,
                              const DestinationDecision& decide = {});
