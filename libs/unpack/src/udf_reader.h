#pragma once

#include "udf_file_data.h"
#include "udf_image.h"
#include "udf_volume.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace unpack::udf {

struct Entry {
    enum Type { File, Folder, Symlink, HardLink, Special };
    std::string path; // "/" between folders
    Type type = File;
    std::uint64_t size = 0;
    std::optional<Timestamp> modified;
    unsigned mode = 0644;   // the POSIX permission bits
    std::string linkTarget; // a symlink's target, or the path of the file a hard link names
};

// The file tree of a UDF image, walked folder by folder: each folder before what it holds.
class Reader {
public:
    // UNPACK_SUCCESS; UNPACK_BAD_ARCHIVE for an image without UDF, or one whose ISO 9660 side
    // carries Rock Ridge (it keeps links and permissions the UDF side of such images leaves
    // out); UNPACK_EOPEN; UNPACK_BAD_DATA with Error() set.
    int Open(const std::string& path);

    // 1 with the next entry, 0 after the last, -1 when the tree is damaged (Error()).
    int Next(Entry& entry);
    // The data of the entry Next gave last: 1 with a piece at `offset`, 0 at its end, -1 when
    // damaged.
    int ReadData(const std::uint8_t*& block, std::size_t& size, std::uint64_t& offset);

    const std::string& Error() const { return error_; }
    std::string Name() const { return volume_ ? volume_->Name() : "UDF"; }

private:
    struct Pending {
        std::string path;
        LongAd icb;
        int depth;
    };

    int Fail(std::string reason);
    // Reads the folder's items and queues them, in order, ahead of what is queued.
    std::string Enter(const FileNode& folder, const std::string& path, Address icb, int depth);
    // Takes the file's recorded bytes from what the image can hold.
    bool Spend(const FileNode& file);

    twlib::ArchiveFile image_;
    std::unique_ptr<Volume> volume_;
    std::vector<Pending> pending_; // the next entry last
    std::set<std::pair<std::uint16_t, std::uint32_t>> foldersSeen_;
    // The files given so far by their entry: a second name for one is a hard link.
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> filesSeen_;
    // Each byte of the image holds one directory's or one file's data at most: what is left.
    std::uint64_t directoryBudget_ = 0;
    std::uint64_t dataBudget_ = 0;
    std::unique_ptr<FileData> data_;
    std::string error_;
};

} // namespace unpack::udf
