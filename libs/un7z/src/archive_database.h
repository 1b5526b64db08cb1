#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace un7z {

struct Coder {
    std::uint64_t method = 0;
    std::uint32_t numInStreams = 1; // packed side
    std::uint32_t numOutStreams = 1;
    std::vector<std::uint8_t> properties;
};

struct BindPair {
    std::uint32_t inIndex = 0;
    std::uint32_t outIndex = 0;
};

// One solid block: coders joined by bind pairs, read from its packed streams, giving one
// unpacked stream that holds its files one after the other.
struct Folder {
    std::vector<Coder> coders;
    std::vector<BindPair> bindPairs;
    std::vector<std::uint32_t> packedStreams; // coder in-stream index for each packed stream
    std::vector<std::uint64_t> unpackSizes;   // one per coder out-stream
    std::optional<std::uint32_t> crc;
    std::uint32_t firstPackStream = 0; // index into StreamsInfo::packSizes
    std::uint64_t packOffset = 0;      // of its first packed stream, from the pack position

    std::uint32_t NumInStreams() const;
    std::uint32_t NumOutStreams() const;
    // The out-stream that no bind pair consumes: the folder's result.
    std::optional<std::uint32_t> MainOutStream() const;
    std::uint64_t UnpackSize() const;
    bool IsEncrypted() const;
};

struct SubStream {
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
};

struct StreamsInfo {
    std::uint64_t packPos = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<std::uint32_t> numSubStreams; // per folder
    std::vector<SubStream> subStreams;        // all folders' in order
};

struct FileEntry {
    std::string name; // UTF-8
    bool hasStream = true;
    bool isFolder = false;
    bool isAnti = false;
    std::optional<std::uint32_t> attributes;
    std::optional<std::int64_t> mtime; // seconds since 1970
    std::uint32_t mtimeNanoseconds = 0;
    // For files with a stream: where their data lies.
    std::uint32_t folder = 0;
    std::uint32_t subStream = 0; // index within the folder
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
};

struct ArchiveDatabase {
    StreamsInfo streams;
    std::vector<FileEntry> files;
};

// Method identifiers the library knows.
namespace method {
constexpr std::uint64_t kCopy = 0x00;
constexpr std::uint64_t kDelta = 0x03;
constexpr std::uint64_t kX86 = 0x04;
constexpr std::uint64_t kPpc = 0x05;
constexpr std::uint64_t kIa64 = 0x06;
constexpr std::uint64_t kArm = 0x07;
constexpr std::uint64_t kArmThumb = 0x08;
constexpr std::uint64_t kSparc = 0x09;
constexpr std::uint64_t kArm64 = 0x0A;
constexpr std::uint64_t kRiscV = 0x0B;
constexpr std::uint64_t kLzma2 = 0x21;
constexpr std::uint64_t kLzma = 0x030101;
constexpr std::uint64_t kBcjX86 = 0x03030103;
constexpr std::uint64_t kBcj2 = 0x0303011B;
constexpr std::uint64_t kBcjPpc = 0x03030205;
constexpr std::uint64_t kBcjIa64 = 0x03030401;
constexpr std::uint64_t kBcjArm = 0x03030501;
constexpr std::uint64_t kBcjArmThumb = 0x03030701;
constexpr std::uint64_t kBcjSparc = 0x03030805;
constexpr std::uint64_t kPpmd = 0x030401;
constexpr std::uint64_t kDeflate = 0x040108;
constexpr std::uint64_t kDeflate64 = 0x040109;
constexpr std::uint64_t kBzip2 = 0x040202;
constexpr std::uint64_t kAes = 0x06F10701;
} // namespace method

} // namespace un7z
