#pragma once

#include "udf_file_entry.h"
#include "udf_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace unpack::udf {

// The logical volume of a UDF image: its block size, its partitions and where its files begin,
// with every logical block translated to its byte position in the image.
class Volume {
public:
    explicit Volume(const twlib::ArchiveFile& image) : image_(image) {}

    // Reads the anchor, the volume descriptor sequence and the file set descriptor.
    // "" or the reason the volume cannot be read.
    std::string Load();

    std::uint32_t BlockSize() const { return blockSize_; }
    const LongAd& Root() const { return root_; }
    // The revision the domain names, such as "UDF 2.01".
    const std::string& Name() const { return name_; }
    // Whether Load failed on a partition kind not read here rather than on damage.
    bool Unsupported() const { return unsupported_; }

    // Reads `size` bytes from the start of block `at` on, across the blocks that follow it.
    bool Read(Address at, std::uint64_t size, std::uint8_t* out) const;
    BlockReader Blocks() const;

private:
    enum class Kind { Physical, Sparable, Virtual, Metadata };
    struct SparedPacket {
        std::uint32_t original;
        std::uint32_t mapped;
    };
    struct Partition {
        Kind kind = Kind::Physical;
        std::uint16_t number = 0;
        std::uint32_t start = 0; // Physical and Sparable: the first sector
        std::uint32_t length = 0;
        std::uint32_t packet = 0; // Sparable
        std::vector<SparedPacket> spared;
        std::uint16_t physical = 0; // Virtual and Metadata: the map of the partition beneath
        std::uint32_t fileLocation = 0;
        std::uint32_t mirrorLocation = 0;
        std::vector<Extent> extents;         // Metadata: the metadata file's
        std::vector<std::uint32_t> virtuals; // Virtual: the physical block of each block
    };
    struct Descriptors {
        std::vector<std::uint8_t> logicalVolume;
        std::vector<std::vector<std::uint8_t>> partitions;
    };

    std::string FindAnchor(std::uint32_t& mainStart, std::uint32_t& mainLength,
                           std::uint32_t& reserveStart, std::uint32_t& reserveLength);
    std::string ReadSequence(std::uint32_t start, std::uint32_t length, Descriptors& found) const;
    std::string MapPartitions(const Descriptors& found);
    void ReadSparingTable(Partition& partition, const std::uint8_t* map) const;
    std::string LoadMetadataFile(Partition& partition) const;
    std::string LoadVirtualTable(Partition& partition) const;
    std::string ReadFileSet();
    // How many blocks from `at` on lie one after another in the image, and the byte position of
    // the first; 0 when `at` lies outside its partition.
    std::uint64_t Locate(Address at, std::uint64_t& position, int depth = 0) const;

    const twlib::ArchiveFile& image_;
    std::uint32_t blockSize_ = 2048;
    std::vector<Partition> partitions_;
    LongAd fileSet_;
    LongAd root_;
    std::string name_ = "UDF";
    bool unsupported_ = false;
};

} // namespace unpack::udf
