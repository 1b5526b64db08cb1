/*
 * Reader lists a UDF image depth first. Open refuses an image that is not UDF or that carries Rock
 * Ridge, then loads the volume, reads the root and queues its children. Each Next pops one pending
 * item and reads its file entry. A folder queues its children, so it comes out just before its own
 * contents. ReadData streams the current file's content. The first failure is stored by Fail and
 * stops the walk: from then on Next and ReadData return -1.
 */
#include "udf_reader.h"

#include "udf_directory.h"
#include "udf_recognition.h"
#include "udf_symlink.h"
#include "unpack.h"

#include <algorithm>

namespace unpack::udf {
namespace {

constexpr int kDeepest = 256;
constexpr std::uint64_t kLargestLink = 1 << 16;
// A million names take some 60 MB.
constexpr std::uint64_t kLargestDirectory = 64 << 20;

// Unspecified and real-time entries are treated as regular files. Every other type, the virtual
// table included, becomes Special.
Entry::Type TypeOf(std::uint8_t fileType) {
    switch (fileType) {
    case kUnspecifiedType:
    case kRegularType:
    case kRealTimeType:
        return Entry::File;
    case kDirectoryType:
        return Entry::Folder;
    case kSymlinkType:
        return Entry::Symlink;
    default:
        return Entry::Special;
    }
}

// UDF keeps five bits each for other, group and owner: execute, write, read, then two of its own.
unsigned PosixMode(std::uint32_t permissions) {
    // For example, owner 6, group 4 and other 4 are stored as 0x1884, which gives POSIX 0644.
    // UDF's two extra bits in each group of five are dropped.
    return ((permissions >> 10) & 7) << 6 | ((permissions >> 5) & 7) << 3 | (permissions & 7);
}

} // namespace

// Clearing pending_ and data_ ensures nothing more is listed or read after a failure.
int Reader::Fail(std::string reason) {
    error_ = std::move(reason);
    pending_.clear();
    data_.reset();
    return -1;
}

int Reader::Open(const std::string& path) {
    if (image_.Open(path) != 0)
        return UNPACK_EOPEN;
    const VolumeKinds kinds = RecogniseVolume(image_);
    if (!kinds.udf || kinds.rockRidge)
        return UNPACK_BAD_ARCHIVE;
    // Both budgets start at the image size. Directory content is charged against directoryBudget_,
    // and each file's recorded data is charged against dataBudget_ through Spend.
    volume_ = std::make_unique<Volume>(image_);
    // Every directory is read once: together they cannot be larger than the image.
    directoryBudget_ = dataBudget_ = image_.Size();
    std::string error = volume_->Load();
    // A load error on a volume marked unsupported, where the image also has ISO 9660, is reported
    // as not this archive rather than as damaged data.
    if (!error.empty() && volume_->Unsupported() && kinds.iso9660)
        return UNPACK_BAD_ARCHIVE;
    FileNode root;
    if (error.empty())
        error = ReadFileNode(volume_->Blocks(), volume_->BlockSize(), volume_->Root().where, root);
    if (error.empty() && root.fileType != kDirectoryType)
        error = "the root is no directory";
    if (error.empty())
        error = Enter(root, "", volume_->Root().where, 0);
    if (!error.empty()) {
        Fail(std::move(error));
        return UNPACK_BAD_DATA;
    }
    return UNPACK_SUCCESS;
}

std::string Reader::Enter(const FileNode& folder, const std::string& path, Address icb, int depth) {
    // Folders are keyed by partition and block. A folder reached a second time, whether by a loop
    // or by a shared ICB, fails the image.
    if (!foldersSeen_.insert({icb.partition, icb.block}).second)
        return "a directory contains itself";
    if (depth >= kDeepest)
        return "the directories nest too deep";
    std::vector<std::uint8_t> content;
    // A directory may be at most 64 MiB, and no larger than what is left of the directory budget.
    std::string error =
        ReadWhole(*volume_, folder, std::min(directoryBudget_, kLargestDirectory), content);
    if (!error.empty())
        return error;
    directoryBudget_ -= content.size();
    std::vector<DirectoryItem> items;
    if (error = ParseDirectory(content, items); !error.empty())
        return error;
    // Children are pushed in reverse so that back() yields them in directory order.
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        pending_.push_back(
            {path.empty() ? item->name : path + "/" + item->name, item->icb, depth + 1});
    return "";
}

int Reader::Next(Entry& entry) {
    data_.reset();
    if (!error_.empty())
        return -1;
    if (pending_.empty())
        return 0;
    // pending_ is used as a stack, so a folder's children, pushed at the back, are listed before
    // its later siblings.
    const Pending next = std::move(pending_.back());
    pending_.pop_back();
    FileNode node;
    if (auto error = ReadFileNode(volume_->Blocks(), volume_->BlockSize(), next.icb.where, node);
        !error.empty())
        return Fail(std::move(error));
    // The entry is reset so no field of the previous entry, such as its size or link target,
    // carries over.
    entry = {};
    entry.path = next.path;
    entry.type = TypeOf(node.fileType);
    entry.modified = node.modified;
    entry.mode = PosixMode(node.permissions);
    if (entry.type == Entry::Folder) {
        if (auto error = Enter(node, next.path, next.icb.where, next.depth); !error.empty())
            return Fail(std::move(error));
        return 1;
    }
    if (entry.type == Entry::Symlink) {
        std::vector<std::uint8_t> components;
        if (auto error = ReadWhole(*volume_, node, kLargestLink, components); !error.empty())
            return Fail(std::move(error));
        auto target = DecodeSymlink(components);
        if (!target)
            return Fail("a link's target is damaged");
        entry.linkTarget = std::move(*target);
        return 1;
    }
    if (entry.type != Entry::File)
        return 1;
    // Files are keyed by their ICB address. A file reached a second time becomes a HardLink to the
    // first path, has no data, and is not charged against the budget.
    const auto [seen, first] =
        filesSeen_.emplace(std::pair{next.icb.where.partition, next.icb.where.block}, next.path);
    if (!first) {
        entry.type = Entry::HardLink;
        entry.linkTarget = seen->second;
        return 1;
    }
    // The budget check comes after the hard-link check, so only a file's first listing is charged.
    if (!Spend(node))
        return Fail("files share their data: the image is damaged");
    entry.size = node.size;
    data_ = std::make_unique<FileData>(*volume_, std::move(node));
    return 1;
}

bool Reader::Spend(const FileNode& file) {
    // Counts only recorded bytes within the file's size. For example, a size of 10000 with extents
    // of 4096 recorded and 8192 unrecorded gives 10000 - 5904 = 4096. Embedded data counts 0.
    std::uint64_t recorded = file.embedded ? 0 : file.size;
    if (!file.embedded) {
        std::uint64_t left = file.size;
        for (const auto& extent : file.extents) {
            const std::uint64_t part = std::min(extent.length, left);
            left -= part;
            if (!extent.recorded)
                recorded -= part;
        }
    }
    // Since each file's recorded bytes are charged once, exceeding the image size means files
    // overlap on the image.
    if (recorded > dataBudget_)
        return false;
    dataBudget_ -= recorded;
    return true;
}

int Reader::ReadData(const std::uint8_t*& block, std::size_t& size, std::uint64_t& offset) {
    if (!error_.empty())
        return -1;
    if (!data_)
        return 0;
    const int result = data_->Next(block, size, offset);
    if (result < 0)
        Fail("a file's data lies outside the image");
    // At the end, or on failure, data_ is dropped, so a further call returns 0 or, after a
    // failure, -1.
    if (result <= 0)
        data_.reset();
    return result;
}

} // namespace unpack::udf
