#include "stored_reader.h"

#include <algorithm>
#include <memory>

namespace unrar {

int ReadStoredData(VolumeFiles& files, const std::vector<DataPart>& parts,
                   const std::function<int(const void*, std::size_t)>& sink) {
    constexpr std::size_t kBlock = 256 * 1024;
    // Not zeroed first: every byte handed on has just been read into it.
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t capacity = 0;
    for (const DataPart& part : parts) {
        const twlib::ArchiveFile* file = files.Get(part.volume);
        if (!file)
            return ERAR_EOPEN;
        if (part.size > file->Size() || part.offset > file->Size() - part.size)
            return ERAR_BAD_DATA;
        if (const auto needed =
                static_cast<std::size_t>(std::min<std::uint64_t>(part.size, kBlock));
            needed > capacity) {
            buffer = std::make_unique_for_overwrite<unsigned char[]>(needed);
            capacity = needed;
        }
        for (std::uint64_t done = 0; done < part.size;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(part.size - done, kBlock));
            const long long got = file->ReadAt(part.offset + done, buffer.get(), want);
            if (got < 0)
                return ERAR_EREAD;
            if (static_cast<std::size_t>(got) != want)
                return ERAR_BAD_DATA;
            if (const int stop = sink(buffer.get(), want))
                return stop;
            done += want;
        }
    }
    return ERAR_SUCCESS;
}

} // namespace unrar
