#pragma once

#include <QString>

// A cabinet whose header says it continues an earlier cabinet of its set: the set is given by
// its first cabinet, whatever the names of its cabinets. Reads the first bytes of ".cab" files
// only.
bool ContinuesEarlierCabinet(const QString& path);
