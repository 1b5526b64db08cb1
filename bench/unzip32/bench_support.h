#pragma once

#include "unzip32.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tw::bench {

// Text that compresses like ordinary documents rather than like zeros.
inline std::string Filler(std::size_t size, unsigned seed) {
    std::string text;
    text.reserve(size + 16);
    unsigned state = seed;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += "word" + std::to_string((state >> 16) % 5000) + ' ';
    }
    text.resize(size);
    return text;
}

// The best of three runs, each after its untimed preparation.
inline double BestSeconds(const std::function<void()>& prepare, const std::function<void()>& run) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        prepare();
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}
inline double BestSeconds(const std::function<void()>& run) {
    return BestSeconds([] {}, run);
}

inline int QuietPrint(char*, std::uint32_t length) {
    return static_cast<int>(length);
}

// One extraction of every entry through the library, its output unread.
inline void ExtractWithLibrary(std::string archive, std::string destination) {
    UZOPTIONS options{};
    options.recreateFolders = 1;
    options.archivePath = archive.data();
    options.destination = destination.data();
    USERFUNCTIONS functions{};
    functions.print = &QuietPrint;
    if (const int result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &functions))
        std::fprintf(stderr, "library result %d\n", result);
}

} // namespace tw::bench
