#pragma once

#include "support/rar_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

// RAR 1.3/1.4 archives: the "RE~^" main header, then file headers of fixed fields, each followed
// by its data. Entries are stored, or hold `packed` (a RAR 1.5 stream that unpacks to `data`).
// From RarTestEntry: name, data, packed, folder, encrypted, mtime, attributes, wrongCrc.
struct Rar14Options {
    bool solid = false;
    std::string password; // entries marked encrypted are sealed with RAR 1.3's cipher
};

std::string MakeRar14(const std::vector<RarTestEntry>& entries, const Rar14Options& options = {});

// A volume set name.rar, name.r00 ... in `folder`, at most `dataPerVolume` bytes of entry data
// in each volume; the paths in order.
std::vector<std::filesystem::path> WriteRar14Volumes(const std::filesystem::path& folder,
                                                     const std::string& baseName,
                                                     const std::vector<RarTestEntry>& entries,
                                                     std::size_t dataPerVolume);

// The format's 16-bit checksum of an entry's data.
std::uint16_t Rar14Checksum(const std::string& data);

} // namespace tw::test
