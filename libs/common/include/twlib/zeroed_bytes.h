#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace twlib {

struct UnmapBytes {
    std::size_t offset = 0; // from the start of the mapping to the bytes
    std::size_t length = 0; // of the whole mapping
    void operator()(std::uint8_t* bytes) const;
};
using ZeroedBytes = std::unique_ptr<std::uint8_t[], UnmapBytes>;

// A decoder's window, all zeros from the start, mapped straight from the system so that only the
// pages the data reaches are ever touched. From the heap it would be cleared byte by byte whenever
// it reuses freed room, as after a PPMd model's, which also lifts the heap's own threshold for
// fresh mappings past the window's size. An inaccessible page on either side turns a step out of
// the window into a fault, where the heap would have let it pass unseen. Throws std::bad_alloc.
ZeroedBytes MakeZeroedBytes(std::size_t size);

} // namespace twlib
