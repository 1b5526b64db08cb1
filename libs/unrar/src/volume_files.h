#pragma once

#include "twlib/archive_file.h"
#include "volume_chain.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unrar {

// The volume that entries' data is read from, kept open from entry to entry: reopening it for
// each of thousands of small entries costs more than reading them.
class VolumeFiles {
public:
    explicit VolumeFiles(const std::vector<ResolvedVolume>& volumes) : volumes_(volumes) {}

    // The volume at `index` of the set, open; nullptr when it cannot be opened.
    const twlib::ArchiveFile* Get(std::size_t index);

private:
    const std::vector<ResolvedVolume>& volumes_;
    twlib::ArchiveFile file_;
    std::size_t index_ = SIZE_MAX;
};

} // namespace unrar
