/*
 * Reads an archive's comment as text of at most limit bytes, or nullopt on any failure. A comment
 * embedded in the main header is used first. Otherwise the blocks before the first file are
 * searched for a "CMT" service block. A stored comment is copied as it is. A compressed one goes
 * through MakeUnpacker into TextOutput, which caps the text, and its CRC is checked only when the
 * whole comment came out. Either way the text is cut at its first NUL.
 */
#include "archive_comment.h"

#include "crc32.h"
#include "parts_input.h"
#include "stored_reader.h"
#include "unpack/unpacker.h"
#include "volume_reader.h"

#include <algorithm>
#include <cstring>

namespace unrar {
namespace {

constexpr std::uint32_t kMethodStore = 0x30;
// RAR 1.5 and 2.0 comments need no more window than this; a comment service header's own
// window is capped, as no comment comes near such a size.
constexpr std::uint64_t kEmbeddedCommentWindow = 0x10000;
// 4 MiB, that is 4,194,304 bytes.
constexpr std::uint64_t kMaxCommentWindow = 4u << 20;

// Serves a string as packed input. It keeps only a reference, so the string must outlive it.
class MemoryInput : public PackedInput {
public:
    explicit MemoryInput(const std::string& bytes) : bytes_(bytes) {}
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override {
        // Once the string is used up this gives 0, which marks the end.
        const std::size_t count = std::min(size, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    const std::string& bytes_;
    std::size_t position_ = 0;
};

class TextOutput : public UnpackedOutput {
public:
    explicit TextOutput(std::size_t limit) : limit_(limit) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // Appends only what still fits. With limit 100, 90 bytes held and a 20-byte block, 10
        // bytes go in. Returning false when full stops the decoder.
        text.append(reinterpret_cast<const char*>(data), std::min(size, limit_ - text.size()));
        return text.size() < limit_;
    }
    std::string text;

private:
    std::size_t limit_;
};

// A compressed comment through the decoder of its version. The CRC is checked when the whole
// comment was read.
std::optional<std::string> Unpack(PackedInput& input, std::uint64_t unpSize, std::uint32_t unpVer,
                                  std::uint64_t window, std::size_t limit,
                                  std::optional<std::uint32_t> crc, std::uint32_t crcMask) {
    const auto unpacker = MakeUnpacker(unpVer, window);
    if (!unpacker)
        return std::nullopt;
    TextOutput output(limit);
    const UnpackResult result = unpacker->Unpack(input, output, unpSize, false);
    const bool whole = result == UnpackResult::Ok && output.text.size() == unpSize;
    // Accepted are a whole comment, or a decoder stopped with exactly limit bytes. With unpSize
    // 500 and limit 100, the stopped 100 bytes come back with no CRC check.
    if (!whole && !(result == UnpackResult::Stopped && output.text.size() == limit))
        return std::nullopt;
    // Embedded comments pass a mask of 0xFFFF, so only the low 16 bits of the CRC are compared.
    if (whole && crc && (Crc32(0, output.text.data(), output.text.size()) & crcMask) != *crc)
        return std::nullopt;
    return output.text;
}

std::string UpToNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::optional<std::string> EmbeddedText(const EmbeddedComment& comment, std::size_t limit) {
    // The limit is applied before the NUL search, so the result never exceeds limit bytes.
    if (comment.method == kMethodStore)
        return UpToNul(comment.packed.substr(0, limit));
    MemoryInput input(comment.packed);
    const auto text = Unpack(input, comment.unpSize, comment.unpVer, kEmbeddedCommentWindow, limit,
                             comment.crc, 0xFFFF);
    return text ? std::optional(UpToNul(*text)) : std::nullopt;
}

} // namespace

std::optional<std::string> ReadArchiveComment(const std::string& volumePath, std::size_t limit) {
    VolumeReader reader;
    if (reader.Open(volumePath) != ERAR_SUCCESS)
        return std::nullopt;
    if (reader.Info().comment)
        return EmbeddedText(*reader.Info().comment, limit);
    HeaderBlock block;
    // The scan ends at the first file block, or when a header cannot be read.
    while (reader.Next(block) == ERAR_SUCCESS && block.kind != BlockKind::File) {
        if (block.kind != BlockKind::Service || block.entry.rawName != "CMT")
            continue;
        if (block.entry.encrypted)
            return std::nullopt;
        // The comment is read from this one volume, from the archive's start offset.
        const std::vector<ResolvedVolume> volumes = {{volumePath, reader.ArchiveStart()}};
        VolumeFiles files(volumes);
        if (block.entry.method != kMethodStore) {
            const std::vector<DataPart> parts = {{0, block.dataStart, block.entry.packSize}};
            PartsInput input(files, parts);
            const auto text = Unpack(
                input, block.entry.unpSize, block.entry.unpVer,
                std::min(block.entry.dictionarySize, kMaxCommentWindow), limit,
                block.entry.hasCrc ? std::optional(block.entry.crc) : std::nullopt, 0xFFFFFFFF);
            return text ? std::optional(UpToNul(*text)) : std::nullopt;
        }
        const std::vector<DataPart> parts = {
            {0, block.dataStart, std::min<std::uint64_t>(block.entry.packSize, limit)}};
        std::string text;
        const int result = ReadStoredData(files, parts, [&](const void* data, std::size_t size) {
            text.append(static_cast<const char*>(data), size);
            return ERAR_SUCCESS;
        });
        if (result != ERAR_SUCCESS)
            return std::nullopt;
        return UpToNul(text);
    }
    return std::nullopt;
}

} // namespace unrar
