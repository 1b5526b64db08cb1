#pragma once

#include "header_walker.h"
#include "volume_files.h"

#include <cstddef>
#include <functional>

namespace unrar {

// Stored entries are their data areas, part after part; reading them needs no decoder.
int ReadStoredData(VolumeFiles& files, const std::vector<DataPart>& parts,
                   const std::function<int(const void*, std::size_t)>& sink);

} // namespace unrar
