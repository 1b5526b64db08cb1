#include "parts_input.h"

#include "unrar.h"

#include <algorithm>

namespace unrar {

std::ptrdiff_t PartsInput::Read(std::uint8_t* buffer, std::size_t size) {
    while (part_ < parts_.size() && done_ == parts_[part_].size) {
        ++part_;
        done_ = 0;
    }
    if (part_ == parts_.size() || size == 0)
        return 0;
    const DataPart& part = parts_[part_];
    const twlib::ArchiveFile* file = files_.Get(part.volume);
    if (!file)
        return Fail(ERAR_EOPEN);
    if (part.size > file->Size() || part.offset > file->Size() - part.size)
        return Fail(ERAR_BAD_DATA);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, part.size - done_));
    const long long got = file->ReadAt(part.offset + done_, buffer, want);
    if (got < 0)
        return Fail(ERAR_EREAD);
    if (got == 0)
        return Fail(ERAR_BAD_DATA);
    done_ += static_cast<std::uint64_t>(got);
    return static_cast<std::ptrdiff_t>(got);
}

} // namespace unrar
