#include "twlib/zeroed_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A large block freed on the heap lifts its threshold for fresh mappings; a window taken after
// it must still start all zeros, and no step out of it may land in memory of someone else's.
TEST(LibsCommonDeathTest, DecoderWindowsStartAsZerosBetweenInaccessiblePages) {
    void* earlier = std::malloc(32u << 20);
    ASSERT_NE(earlier, nullptr);
    std::memset(earlier, 0xA5, 32u << 20);
    std::free(earlier);

    for (const std::size_t size : {std::size_t{1} << 22, std::size_t{1000}}) {
        twlib::ZeroedBytes window = twlib::MakeZeroedBytes(size);
        EXPECT_TRUE(std::all_of(window.get(), window.get() + size, [](auto b) { return b == 0; }));
        window[0] = 1;
        window[size - 1] = 1;
        volatile std::uint8_t* bytes = window.get();
        EXPECT_DEATH(bytes[size] = 1, "");
        if (size % static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) == 0) {
            EXPECT_DEATH(bytes[-1] = 1, "");
        }
    }
}

} // namespace
