/*
 * FileData hands out a file's content in pieces of at most 1 MiB. Embedded data comes as one
 * piece. Otherwise the recorded extents are read in order through the Volume, and unrecorded
 * extents are skipped, which leaves a gap in the offsets it reports. ReadWhole drives FileData to
 * fill a zeroed buffer of the file's size, and is used for directories and links under a size
 * limit.
 */
#include "udf_file_data.h"

#include <algorithm>
#include <cstring>

namespace unpack::udf {
namespace {

constexpr std::uint64_t kPieceSize = 1 << 20;

} // namespace

FileData::FileData(const Volume& volume, FileNode node) : volume_(volume), node_(std::move(node)) {}

int FileData::Next(const std::uint8_t*& block, std::size_t& size, std::uint64_t& offset) {
    if (node_.embedded) {
        // Embedded data is given once. Empty embedded data gives 0 at once.
        if (embeddedGiven_ || node_.data.empty())
            return 0;
        embeddedGiven_ = true;
        block = node_.data.data();
        size = node_.data.size();
        offset = 0;
        return 1;
    }
    while (position_ < node_.size && extent_ < node_.extents.size()) {
        const Extent& extent = node_.extents[extent_];
        // Caps the extent at what the file still needs. For example, an extent of 4096 with
        // withinExtent_ at 0 and 1000 bytes of the file left gives 1000, so extents running past
        // the file's size are cut to it.
        const std::uint64_t inExtent =
            std::min(extent.length, withinExtent_ + (node_.size - position_));
        // An extent that is used up or unrecorded moves position_ past its part and yields no
        // piece. The caller sees the next offset jump ahead, leaving a hole.
        if (withinExtent_ >= inExtent || !extent.recorded) {
            position_ += inExtent - withinExtent_;
            ++extent_;
            withinExtent_ = 0;
            continue;
        }
        const std::uint64_t piece = std::min(kPieceSize, inExtent - withinExtent_);
        const std::uint64_t blockIndex = extent.where.block + withinExtent_ / volume_.BlockSize();
        // An Address holds a 32-bit block number, so a block index past that range is reported as
        // outside the image.
        if (blockIndex > UINT32_MAX)
            return -1;
        buffer_.resize(piece);
        if (!volume_.Read({static_cast<std::uint32_t>(blockIndex), extent.where.partition}, piece,
                          buffer_.data()))
            return -1;
        block = buffer_.data();
        size = piece;
        offset = position_;
        position_ += piece;
        withinExtent_ += piece;
        return 1;
    }
    return 0;
}

std::string ReadWhole(const Volume& volume, const FileNode& node, std::uint64_t limit,
                      std::vector<std::uint8_t>& out) {
    if (node.size > limit)
        return "a directory or link is larger than it can be";
    // The buffer is zero-filled, so holes that Next skips read as zeros. Next never yields bytes
    // past node.size, so each memcpy stays inside `out`.
    out.assign(node.size, 0);
    FileData data(volume, node);
    const std::uint8_t* block = nullptr;
    std::size_t size = 0;
    std::uint64_t offset = 0;
    int result;
    while ((result = data.Next(block, size, offset)) > 0)
        std::memcpy(out.data() + offset, block, size);
    // A result of 0 means the whole content was read, and "" is returned.
    return result < 0 ? "a directory's or link's data lies outside the image" : "";
}

} // namespace unpack::udf
