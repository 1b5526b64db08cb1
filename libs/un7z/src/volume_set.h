#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <twlib/archive_file.h>
#include <vector>

namespace un7z {

// The archive as one stream of bytes over its volumes: NAME.7z.001, NAME.7z.002, ... are the
// pieces of one file cut at arbitrary places. A single archive is a set of one.
class VolumeSet {
public:
    // (full path, UN7Z_VOL_ASK or UN7Z_VOL_NOTIFY) -> 1 go on, 0 stop.
    using VolumeCallback = std::function<int(const std::string& path, int mode)>;

    // 0 or the errno of opening the first volume.
    int Open(const std::string& path);
    // Opens later volumes until the set holds `size` bytes: UN7Z_SUCCESS, UN7Z_EOPEN when a
    // volume is missing and the callback says stop, UN7Z_BAD_HEADER when the set ends short.
    int Reach(std::uint64_t size, const VolumeCallback& callback);
    std::uint64_t Size() const { return size_; }
    // Exactly `size` bytes at `offset`, else false.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    const std::string& FirstPath() const { return paths_.front(); }

private:
    std::vector<std::unique_ptr<twlib::ArchiveFile>> files_;
    std::vector<std::string> paths_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

// The volume after `path` ("a.7z.001" -> "a.7z.002"), or empty when the name numbers none.
std::string NextVolumeName(const std::string& path);

} // namespace un7z
