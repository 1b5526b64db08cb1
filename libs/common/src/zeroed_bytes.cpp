/*
 * Hands out zero-filled anonymous memory placed so it ends at an inaccessible guard page, with
 * another such page before it. The deleter unmaps the whole mapping, going back from the data by
 * the stored offset.
 */
#include "twlib/zeroed_bytes.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace twlib {

void UnmapBytes::operator()(std::uint8_t* bytes) const {
    munmap(bytes - offset, length);
}

ZeroedBytes MakeZeroedBytes(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages and size 100, usable is 4096, length 12288,
    // and the data starts at 4096 + 4096 - 100 = 8092.
    const std::size_t usable = (size + page - 1) / page * page;
    const std::size_t length = usable + 2 * page;
    void* mapping = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapping);
    if (mprotect(start + page, usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, length);
        throw std::bad_alloc();
    }
    // The window ends where the guard page after it begins.
    const std::size_t offset = page + usable - size;
    return ZeroedBytes(start + offset, UnmapBytes{offset, length});
}

} // namespace twlib
