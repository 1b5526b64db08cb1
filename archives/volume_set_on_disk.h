#pragma once

#include "archives/naming.h"

// The set `path` belongs to, from the names in its folder. A first volume with neither of the
// next two volumes beside it is taken as a single archive without reading the folder, which a
// search through a folder of many archives would otherwise read once for each of them.
VolumeSet VolumeSetOnDisk(const QString& path);

// The volumes of `set` that the engines cannot name in a run given `set.given`: those before
// it, and the first volume, which they never ask for.
QStringList VolumesMissedBeforeGiven(const VolumeSet& set);
