#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unpack {

// What one cabinet file declares, every offset and size checked against the file.
struct CabinetBlock {
    std::uint64_t offset = 0; // of the block's header in the file
    std::uint16_t packedSize = 0;
    // 0 for the first part of a block the writer cut at the end of a cabinet.
    std::uint16_t unpackedSize = 0;
};

struct CabinetFolder {
    std::uint16_t compression = 0; // typeCompress as stored
    std::vector<CabinetBlock> blocks;
};

struct CabinetFile {
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0;
    std::uint16_t folder = 0; // an index, or one of the kFolder* marks
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint16_t attributes = 0;
    std::string name; // as stored, without its terminator
};

constexpr std::uint16_t kCabinetHasPrevious = 0x0001;
constexpr std::uint16_t kCabinetHasNext = 0x0002;
constexpr std::uint16_t kCabinetHasReserve = 0x0004;
// A file that spans cabinets is listed in each of them with one of these in place of its folder.
constexpr std::uint16_t kFolderFromPrevious = 0xFFFD;
constexpr std::uint16_t kFolderToNext = 0xFFFE;
constexpr std::uint16_t kFolderPreviousAndNext = 0xFFFF;
constexpr std::size_t kCabinetFixedHeader = 36;

struct CabinetHeader {
    std::uint64_t fileSize = 0;
    std::uint8_t versionMinor = 3;
    std::uint8_t versionMajor = 1;
    std::uint16_t flags = 0;
    std::uint16_t setId = 0;
    std::uint16_t index = 0;
    std::uint8_t blockReserve = 0; // bytes reserved in each data block's header
    std::string previous;          // the file names of the neighbouring cabinets
    std::string next;
    std::vector<CabinetFolder> folders;
    std::vector<CabinetFile> files;
};

// Whether the file starts like a cabinet that belongs to a set (one with a neighbour).
bool StartsCabinetOfSet(int fd);

// The header of the cabinet open as `fd`, or nothing with the reason in `error`.
std::optional<CabinetHeader> ReadCabinetHeader(int fd, std::string& error);

// The cabinet checksum of `size` bytes, continuing from `seed`.
std::uint32_t CabinetChecksum(const unsigned char* bytes, std::size_t size, std::uint32_t seed);

} // namespace unpack
