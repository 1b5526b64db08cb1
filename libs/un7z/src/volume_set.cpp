/*
 * Joins numbered volumes into one byte range. Open takes the first file, Reach appends the volumes
 * NextVolumeName names until the total reaches a needed size, and ReadAt maps an offset across
 * them. files_, paths_ and starts_ hold one entry per volume, with starts_ holding the offset
 * where each volume begins.
 */
#include "volume_set.h"

#include "un7z.h"

#include <algorithm>

namespace un7z {

// The digit suffix is incremented with carry at its own width: "a.7z.009" gives "a.7z.010", and
// "a.7z.999" gives empty, as does a name with no dot, a trailing dot, a slash after the dot or a
// non-digit suffix.
std::string NextVolumeName(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size() ||
        path.find('/', dot) != std::string::npos)
        return {};
    std::string next = path;
    for (std::size_t i = dot + 1; i < next.size(); ++i)
        if (next[i] < '0' || next[i] > '9')
            return {};
    for (std::size_t i = next.size(); i-- > dot + 1;) {
        if (next[i] != '9') {
            ++next[i];
            return next;
        }
        next[i] = '0';
    }
    return {}; // 999 was the last one the width allows
}

int VolumeSet::Open(const std::string& path) {
    auto file = std::make_unique<twlib::ArchiveFile>();
    if (const int error = file->Open(path))
        return error;
    starts_.push_back(0);
    size_ = file->Size();
    files_.push_back(std::move(file));
    paths_.push_back(path);
    return 0;
}

int VolumeSet::Reach(std::uint64_t size, const VolumeCallback& callback) {
    while (size_ < size) {
        const std::string next = NextVolumeName(paths_.back());
        if (next.empty())
            return UN7Z_BAD_HEADER;
        auto file = std::make_unique<twlib::ArchiveFile>();
        if (file->Open(next) != 0) {
            // A missing volume is offered to the callback, and opened once more only if it answers
            // nonzero.
            if (!callback || callback(next, UN7Z_VOL_ASK) == 0 || file->Open(next) != 0)
                return UN7Z_EOPEN;
        }
        if (callback && callback(next, UN7Z_VOL_NOTIFY) == 0)
            return UN7Z_EOPEN;
        // An empty volume would let a set of thousands of names be walked for nothing.
        if (file->Size() == 0)
            return UN7Z_BAD_HEADER;
        starts_.push_back(size_);
        size_ += file->Size();
        files_.push_back(std::move(file));
        paths_.push_back(next);
    }
    return UN7Z_SUCCESS;
}

bool VolumeSet::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (offset > size_ || size > size_ - offset)
        return false;
    auto* out = static_cast<char*>(buffer);
    // The last start not above offset marks the volume holding it: with starts 0, 100, 250, offset
    // 100 falls in volume 1.
    auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                          starts_.begin() - 1);
    while (size > 0) {
        const auto& file = *files_[index];
        const std::uint64_t inFile = offset - starts_[index];
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, file.Size() - inFile));
        if (file.ReadAt(inFile, out, piece) != static_cast<long long>(piece))
            return false;
        out += piece;
        offset += piece;
        size -= piece;
        ++index;
    }
    return true;
}

} // namespace un7z
