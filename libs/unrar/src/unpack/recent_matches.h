#pragma once

#include <array>
#include <cstdint>

namespace unrar {

// The matches RAR 1.5 and 2.0 codes can refer back to: the last four distances and the last
// match whole.
struct RecentMatches {
    void Remember(std::uint32_t distance, std::uint32_t length) {
        distances[next] = distance;
        next = (next + 1) & 3;
        lastDistance = distance;
        lastLength = length;
    }
    // back is 1 for the latest distance up to 4 for the oldest.
    std::uint32_t Distance(unsigned back) const { return distances[(next - back) & 3]; }

    std::array<std::uint32_t, 4> distances{};
    unsigned next = 0;
    std::uint32_t lastDistance = 0;
    std::uint32_t lastLength = 0;
};

} // namespace unrar
