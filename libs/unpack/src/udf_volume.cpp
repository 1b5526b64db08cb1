/*
 * Builds the logical volume in a fixed order. It finds an anchor, reads the volume descriptor
 * sequence (the reserve copy if the main one fails), turns the partition maps into Partition
 * records, and then reads the file set descriptor for the root. After Load, Read and Blocks turn a
 * block-and-partition address into byte positions in the image through Locate. Locate follows
 * virtual and metadata partitions down to the physical or sparable one beneath. Virtual and
 * metadata partitions are loaded with ReadFileNode and ReadWhole through this same Volume, so they
 * rely on the partitions mapped before them.
 */
#include "udf_volume.h"

#include "udf_bytes.h"
#include "udf_file_data.h"
#include "udf_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace unpack::udf {
namespace {

constexpr std::uint32_t kAnchorSector = 256;
// Caps the descriptors read across the sequence and all its pointers, so a loop among the pointers
// still ends.
constexpr int kMostSequenceDescriptors = 512;
constexpr int kMostSequencePointers = 16;
constexpr std::size_t kMapsOffset = 440;
constexpr std::uint32_t kLargestSparingTable = 1 << 20;
// Only the last 64 sectors of the image are searched for the virtual allocation table.
constexpr std::uint64_t kVirtualTableSearch = 64;
// A virtual allocation table larger than 64 MiB is not read.
constexpr std::uint64_t kLargestVirtualTable = 64 << 20;

bool Identifies(const std::uint8_t* map, const char* identifier) {
    // Compares from byte 5 of a type-2 map, over the identifier's own length only.
    return std::memcmp(map + 5, identifier, std::strlen(identifier)) == 0;
}

const std::uint8_t* PartitionNumbered(const std::vector<std::vector<std::uint8_t>>& partitions,
                                      std::uint16_t number) {
    // When several descriptors share a number, the first one kept wins.
    for (const auto& descriptor : partitions)
        if (Le16(descriptor.data() + 22) == number)
            return descriptor.data();
    return nullptr;
}

} // namespace

std::string Volume::Load() {
    std::uint32_t mainStart = 0, mainLength = 0, reserveStart = 0, reserveLength = 0;
    // FindAnchor also sets blockSize_, which every later step reads in.
    if (auto error = FindAnchor(mainStart, mainLength, reserveStart, reserveLength); !error.empty())
        return error;
    Descriptors found;
    std::string error = ReadSequence(mainStart, mainLength, found);
    if (!error.empty()) {
        // Descriptors gathered before the main copy failed are dropped, so they don't mix with the
        // reserve's.
        found = {};
        // When the reserve also fails, the main sequence's error is the one reported.
        if (!ReadSequence(reserveStart, reserveLength, found).empty())
            return error;
    }
    if (auto mapped = MapPartitions(found); !mapped.empty())
        return mapped;
    return ReadFileSet();
}

std::string Volume::FindAnchor(std::uint32_t& mainStart, std::uint32_t& mainLength,
                               std::uint32_t& reserveStart, std::uint32_t& reserveLength) {
    // The first sector size that yields a sound anchor decides the block size of the whole volume.
    for (const std::uint32_t sector : {2048u, 512u, 1024u, 4096u}) {
        const std::uint64_t sectors = image_.Size() / sector;
        // The anchor at sector 256, or at the last sector or 256 before it.
        for (const std::uint64_t at : {std::uint64_t{kAnchorSector}, sectors - 1, sectors - 257}) {
            std::vector<std::uint8_t> block(sector);
            if (sectors < 2 || at >= sectors ||
                !ReadImage(image_, at * sector, block.data(), sector))
                continue;
            // The tag's recorded location must equal the sector it was read from.
            if (TagIdentifier(block.data()) != kAnchorTag ||
                TagFault(block.data(), sector, static_cast<std::uint32_t>(at)))
                continue;
            blockSize_ = sector;
            // Two extents, each a length and then a start: the main sequence at byte 16, the
            // reserve at byte 24.
            mainLength = Le32(block.data() + 16);
            mainStart = Le32(block.data() + 20);
            reserveLength = Le32(block.data() + 24);
            reserveStart = Le32(block.data() + 28);
            return "";
        }
    }
    return "no UDF anchor volume descriptor: the image is cut short or damaged";
}

std::string Volume::ReadSequence(std::uint32_t start, std::uint32_t length,
                                 Descriptors& found) const {
    std::vector<std::uint8_t> block(blockSize_);
    // A sequence counts as ended well only if it yielded a logical volume descriptor.
    const auto ended = [&found]() -> std::string {
        return found.logicalVolume.empty() ? "no logical volume descriptor" : "";
    };
    int read = 0;
    // Up to 16 pointers to a continuation are followed, so there are 17 passes in all.
    for (int pointers = 0; pointers <= kMostSequencePointers; ++pointers) {
        bool followed = false;
        // The length is in bytes; the loop stops at the first pointer, and the next pass restarts
        // from the extent that pointer gives.
        for (std::uint64_t i = 0; i < length / blockSize_ && !followed; ++i) {
            // read counts across all extents, not per extent.
            if (++read > kMostSequenceDescriptors)
                return "the volume descriptor sequence does not end";
            const std::uint64_t sector = start + i;
            if (!ReadImage(image_, sector * blockSize_, block.data(), blockSize_))
                return "the volume descriptor sequence lies outside the image";
            // A blank block ends the sequence as a terminating descriptor does.
            if (TagIdentifier(block.data()) == 0)
                return ended();
            if (const char* fault =
                    TagFault(block.data(), blockSize_, static_cast<std::uint32_t>(sector)))
                return fault;
            switch (TagIdentifier(block.data())) {
            case kPartitionTag:
                // Every partition descriptor is kept; MapPartitions picks among them by number.
                found.partitions.push_back(block);
                break;
            case kLogicalVolumeTag:
                // Only the first logical volume descriptor is kept.
                if (found.logicalVolume.empty())
                    found.logicalVolume = block;
                break;
            case kVolumePointerTag:
                // A pointer replaces the extent being read: its length is at byte 20 and its start
                // at byte 24.
                length = Le32(block.data() + 20);
                start = Le32(block.data() + 24);
                followed = true;
                break;
            case kTerminatingTag:
                return ended();
            default:
                break;
            }
        }
        // An extent read through without a pointer or terminator also ends the sequence.
        if (!followed)
            return ended();
    }
    // More than 16 pointers is taken as a loop.
    return "the volume descriptor sequence does not end";
}

std::string Volume::MapPartitions(const Descriptors& found) {
    const std::uint8_t* volume = found.logicalVolume.data();
    // Blocks are read one sector at a time throughout, so a logical block size other than the
    // anchor's sector size is refused.
    if (Le32(volume + 212) != blockSize_)
        return "the logical block size differs from the sector size";
    // ReadFileSet reads this address only after the partitions exist.
    fileSet_ = ParseLongAd(volume + 248);
    // The revision is printed as two hex bytes: 0x0201 prints as "UDF 2.01".
    const std::uint16_t revision = Le16(volume + 216 + 24);
    if (revision != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "UDF %x.%02x", revision >> 8, revision & 0xFF);
        name_ = text;
    }
    const std::uint32_t tableLength = Le32(volume + 264);
    const std::uint32_t count = Le32(volume + 268);
    // blockSize_ is at least 512 here, above kMapsOffset, so the subtraction cannot wrap.
    if (tableLength > blockSize_ - kMapsOffset)
        return "the partition maps overrun their descriptor";
    const std::uint8_t* map = volume + kMapsOffset;
    const std::uint8_t* end = map + tableLength;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Byte 1 is the map's own length; it must be at least 6 and stay inside the table, so a
        // damaged count stops here instead of reading past it.
        if (end - map < 2 || map[1] < 6 || map[1] > end - map)
            return "a partition map is damaged";
        const bool second = map[0] == 2;
        // Type 1 is used directly; type 2 names its kind by identifier and must be at least 64
        // bytes long for the fields read below.
        if ((map[0] != 1 && !second) || (second && map[1] < 64))
            return "a partition map is damaged";
        Partition partition;
        // The partition number lies at byte 4 in type 1 and at byte 38 in type 2.
        partition.number = Le16(map + (second ? 38 : 4));
        const std::uint8_t* descriptor = PartitionNumbered(found.partitions, partition.number);
        if (!descriptor)
            return "a partition descriptor is missing";
        // Start and length come from the partition descriptor, in sectors.
        partition.start = Le32(descriptor + 188);
        partition.length = Le32(descriptor + 192);
        if (second && Identifies(map, "*UDF Sparable Partition")) {
            partition.kind = Kind::Sparable;
            // A sparing table that cannot be read leaves the partition with no spared packets
            // rather than failing Load.
            ReadSparingTable(partition, map);
        } else if (second && Identifies(map, "*UDF Metadata Partition")) {
            partition.kind = Kind::Metadata;
            partition.fileLocation = Le32(map + 40);
            partition.mirrorLocation = Le32(map + 44);
        } else if (second && Identifies(map, "*UDF Virtual Partition")) {
            partition.kind = Kind::Virtual;
        } else if (second) {
            unsupported_ = true;
            return "this kind of UDF partition is not supported";
        }
        // Type 1 keeps the default Physical kind; an Address's partition is an index into
        // partitions_, which follows map order.
        partitions_.push_back(std::move(partition));
        // Each map's length was checked above, so this step stays inside the table.
        map += map[1];
    }
    // The tables of virtual partitions first: a metadata file may lie in one.
    for (const Kind kind : {Kind::Virtual, Kind::Metadata}) {
        for (auto& partition : partitions_) {
            if (partition.kind != kind)
                continue;
            // The partition beneath is the physical or sparable map with the same partition
            // number.
            const auto physical =
                std::find_if(partitions_.begin(), partitions_.end(), [&](auto& p) {
                    return (p.kind == Kind::Physical || p.kind == Kind::Sparable) &&
                           p.number == partition.number;
                });
            if (physical == partitions_.end())
                return "a partition descriptor is missing";
            // Stored as an index into partitions_.
            partition.physical = static_cast<std::uint16_t>(physical - partitions_.begin());
            auto error =
                kind == Kind::Virtual ? LoadVirtualTable(partition) : LoadMetadataFile(partition);
            if (!error.empty())
                return error;
        }
    }
    // A logical volume with no maps fails here.
    return partitions_.empty() ? "no partition" : "";
}

// A packet whose sectors went bad was written elsewhere; the table says where.
void Volume::ReadSparingTable(Partition& partition, const std::uint8_t* map) const {
    // The packet length in blocks; Locate keeps each run inside one packet.
    partition.packet = Le16(map + 40);
    // At most four copies are tried, in order, until one reads and passes its tag check.
    const std::uint8_t tables = std::min<std::uint8_t>(map[42], 4);
    const std::uint32_t size = Le32(map + 44);
    // Sizes below the 56-byte header or above 1 MiB are ignored.
    if (size < 56 || size > kLargestSparingTable)
        return;
    std::vector<std::uint8_t> table(size);
    for (std::uint8_t i = 0; i < tables; ++i) {
        const std::uint32_t sector = Le32(map + 48 + 4 * i);
        if (!ReadImage(image_, std::uint64_t{sector} * blockSize_, table.data(), size) ||
            TagFault(table.data(), size, sector))
            continue;
        // The recorded count is limited to how many 8-byte entries the table's size holds.
        const std::uint32_t entries =
            std::min<std::uint32_t>(Le16(table.data() + 48), (size - 56) / 8);
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint8_t* entry = table.data() + 56 + 8 * e;
            if (Le32(entry) < 0xFFFFFFF0)
                partition.spared.push_back({Le32(entry), Le32(entry + 4)});
        }
        // Only the first sound copy is used.
        return;
    }
}

// The metadata partition is the metadata file's content; its mirror serves when it is damaged.
std::string Volume::LoadMetadataFile(Partition& partition) const {
    std::string error;
    for (const std::uint32_t location : {partition.fileLocation, partition.mirrorLocation}) {
        FileNode node;
        // The metadata file's entry lies in the partition beneath, addressed by its map index.
        error = ReadFileNode(Blocks(), blockSize_, {location, partition.physical}, node);
        // Data embedded in the entry has no extents to map blocks through, so it counts as damage.
        if (error.empty() && node.embedded)
            error = "the metadata file is damaged";
        if (error.empty()) {
            partition.extents = std::move(node.extents);
            // Only whole blocks count, capped to 32 bits; Locate refuses blocks at or past this
            // length.
            partition.length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(node.size / blockSize_, UINT32_MAX));
            return "";
        }
    }
    // Both copies failed, and the mirror's error is reported.
    return error;
}

// A disc written in sessions records its Virtual Allocation Table last: the table, a file of
// its own, maps each virtual block to where it was written.
std::string Volume::LoadVirtualTable(Partition& partition) const {
    // partition.physical is set by MapPartitions just before this call.
    const Partition& beneath = partitions_[partition.physical];
    const std::uint64_t sectors = image_.Size() / blockSize_;
    std::vector<std::uint8_t> content;
    // Searches backwards from the last sector, at most 64 sectors.
    for (std::uint64_t back = 1; back <= std::min<std::uint64_t>(kVirtualTableSearch, sectors);
         ++back) {
        const std::uint64_t sector = sectors - back;
        // Only sectors inside the partition beneath are tried, addressed relative to its start.
        if (sector < beneath.start || sector - beneath.start >= beneath.length)
            continue;
        FileNode node;
        const Address at{static_cast<std::uint32_t>(sector - beneath.start), partition.physical};
        // A sector without a sound file entry is skipped.
        if (!ReadFileNode(Blocks(), blockSize_, at, node).empty())
            continue;
        if (node.fileType != kVirtualTableType && node.fileType != kUnspecifiedType)
            continue;
        if (!ReadWhole(*this, node, kLargestVirtualTable, content).empty())
            continue;
        std::size_t first = 0, end = content.size();
        if (node.fileType == kVirtualTableType && content.size() >= 2) {
            // The first 16-bit field gives how many leading bytes to skip before the entries.
            first = Le16(content.data());
        } else if (content.size() >= 36 && std::memcmp(content.data() + content.size() - 35,
                                                       "*UDF Virtual Alloc Tbl", 22) == 0) {
            end = content.size() - 36; // UDF 1.50 puts its identifier after the entries
        } else {
            continue;
        }
        // Each 4-byte entry is the physical block of one virtual block, in order; a trailing
        // partial entry is dropped.
        for (std::size_t entry = first; entry + 4 <= end; entry += 4)
            partition.virtuals.push_back(Le32(content.data() + entry));
        // The length is the entry count, so Locate never indexes past virtuals.
        partition.length = static_cast<std::uint32_t>(partition.virtuals.size());
        return "";
    }
    return "no virtual allocation table";
}

std::string Volume::ReadFileSet() {
    std::vector<std::uint8_t> block(blockSize_);
    // Read through the mapped partitions, so this must follow MapPartitions.
    if (!Read(fileSet_.where, blockSize_, block.data()))
        return "the file set descriptor lies outside the image";
    if (const char* fault = TagFault(block.data(), blockSize_, fileSet_.where.block))
        return fault;
    if (TagIdentifier(block.data()) != kFileSetTag)
        return "no file set descriptor";
    // The root directory's entry, which the reader starts from.
    root_ = ParseLongAd(block.data() + 400);
    return "";
}

std::uint64_t Volume::Locate(Address at, std::uint64_t& position, int depth) const {
    // depth bounds the chain of partitions followed: three levels at most, and a longer chain,
    // such as a partition leading back to itself, gives 0.
    if (at.partition >= partitions_.size() || depth > 2)
        return 0;
    const Partition& partition = partitions_[at.partition];
    if (at.block >= partition.length)
        return 0;
    // The blocks up to the partition's end: the most one run can hold.
    std::uint64_t count = partition.length - at.block;
    if (partition.kind == Kind::Virtual) {
        const std::uint32_t physical = partition.virtuals[at.block];
        // A virtual block maps to a single physical block, so a run holds one block at most.
        return std::min<std::uint64_t>(1,
                                       Locate({physical, partition.physical}, position, depth + 1));
    }
    if (partition.kind == Kind::Metadata) {
        // The block's byte offset in the metadata file is looked up in its extents: with 2048-byte
        // blocks, block 3 is offset 6144, which with a 4096-byte first extent lies 2048 bytes into
        // the second.
        const std::uint64_t offset = std::uint64_t{at.block} * blockSize_;
        std::uint64_t start = 0;
        for (const auto& extent : partition.extents) {
            if (offset < start + extent.length) {
                // An unrecorded extent has no data to read.
                if (!extent.recorded)
                    return 0;
                const std::uint64_t within = offset - start;
                const std::uint64_t block = extent.where.block + within / blockSize_;
                if (block > UINT32_MAX)
                    return 0;
                const std::uint64_t physical = Locate(
                    {static_cast<std::uint32_t>(block), partition.physical}, position, depth + 1);
                // The run ends at whichever comes first, the run beneath or the extent's end,
                // rounded up to whole blocks.
                return std::min(physical, (extent.length - within + blockSize_ - 1) / blockSize_);
            }
            start += extent.length;
        }
        return 0;
    }
    // Physical and sparable partitions map straight from their start sector.
    position = (std::uint64_t{partition.start} + at.block) * blockSize_;
    if (partition.kind == Kind::Sparable && partition.packet > 0) {
        // A run may not cross into the next packet, which may be spared elsewhere: with 32-block
        // packets, block 70 lies in packet 64 and runs at most 26 blocks.
        const std::uint32_t packet = at.block - at.block % partition.packet;
        count = std::min<std::uint64_t>(count, packet + partition.packet - at.block);
        for (const auto& spared : partition.spared)
            if (spared.original == packet)
                position = (std::uint64_t{spared.mapped} + at.block - packet) * blockSize_;
    }
    return count;
}

bool Volume::Read(Address at, std::uint64_t size, std::uint8_t* out) const {
    while (size > 0) {
        std::uint64_t position = 0;
        // Each pass reads one contiguous run, then moves on by its length.
        const std::uint64_t count = Locate(at, position);
        if (count == 0)
            return false;
        // The last run is read only as far as `size`, so a partial block is fine.
        const std::uint64_t chunk = std::min(size, count * blockSize_);
        if (!ReadImage(image_, position, out, chunk))
            return false;
        out += chunk;
        size -= chunk;
        // Block numbers cannot pass 32 bits, so a read that needs more than that fails.
        if (at.block + count > UINT32_MAX)
            return size == 0;
        at.block += static_cast<std::uint32_t>(count);
    }
    return true;
}

BlockReader Volume::Blocks() const {
    // The reader captures this, so the Volume must outlive it.
    return [this](Address at, std::uint8_t* block) { return Read(at, blockSize_, block); };
}

} // namespace unpack::udf
