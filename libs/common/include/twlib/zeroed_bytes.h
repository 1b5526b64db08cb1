#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace twlib {

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using ZeroedBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

// A decoder's window, all zeros from the start. A block this large comes from fresh pages, which
// are zero already: no pass over the whole window, and only the pages the data reaches are
// touched, where clearing one cost a write to every page for every archive.
inline ZeroedBytes MakeZeroedBytes(std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (bytes == nullptr)
        throw std::bad_alloc();
    return ZeroedBytes(bytes);
}

} // namespace twlib
