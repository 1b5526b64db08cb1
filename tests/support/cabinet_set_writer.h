#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

// Microsoft cabinet sets for tests, as no Linux tool writes them: every file in one folder
// whose data runs through the set, stored or MSZIP (each block of at most 32 KiB a deflate
// stream of its own that sees the blocks before it), a block that does not fit the rest of a
// cabinet cut in two, and a file that spans cabinets listed in each with the marks that say so.
struct CabinetSetFile {
    std::string name; // as stored: "\" or "/" between folders
    std::string data;
};

struct CabinetSetOptions {
    std::string baseName = "set"; // "set1.cab", "set2.cab", ...
    bool mszip = false;
    std::size_t capacity = 40000; // packed data bytes a cabinet holds at most
    std::uint16_t setId = 0x5A5A;
    bool checksums = true;
    std::uint8_t blockReserve = 0; // zero bytes reserved in each data block's header
};

// Writes the set into `folder` and gives its cabinets in order.
std::vector<std::filesystem::path> WriteCabinetSet(const std::filesystem::path& folder,
                                                   const std::vector<CabinetSetFile>& files,
                                                   const CabinetSetOptions& options = {});

} // namespace tw::test
