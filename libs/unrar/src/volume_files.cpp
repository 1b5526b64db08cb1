#include "volume_files.h"

namespace unrar {

const twlib::ArchiveFile* VolumeFiles::Get(std::size_t index) {
    if (index == index_)
        return &file_;
    file_.Close();
    index_ = SIZE_MAX;
    if (index >= volumes_.size() || file_.Open(volumes_[index].path) != 0)
        return nullptr;
    index_ = index;
    return &file_;
}

} // namespace unrar
