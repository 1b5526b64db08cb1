#include "huffman_decoder.h"

namespace unrar {

bool HuffmanDecoder::Build(const std::uint8_t* lengths, std::size_t count) {
    std::array<std::uint32_t, kMaxLength + 1> perLength{};
    for (std::size_t i = 0; i < count; ++i)
        ++perLength[lengths[i] & 0x0f];
    perLength[0] = 0;

    std::uint32_t code = 0;
    std::uint32_t index = 0;
    std::array<std::uint32_t, kMaxLength + 1> next{};
    limit_[0] = 0;
    for (unsigned n = 1; n <= kMaxLength; ++n) {
        code += perLength[n] << (16 - n);
        if (code > 0x10000)
            return false;
        limit_[n] = code;
        first_[n] = index;
        next[n] = index;
        index += perLength[n];
    }
    limit_[kMaxLength + 1] = 0x10000;

    symbols_.assign(index, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (const unsigned n = lengths[i] & 0x0f; n != 0)
            symbols_[next[n]++] = static_cast<std::uint16_t>(i);

    quick_.fill(0);
    for (std::uint32_t prefix = 0; prefix < (1u << kQuickBits); ++prefix) {
        const std::uint32_t bits = prefix << (16 - kQuickBits);
        unsigned n = 1;
        while (n <= kQuickBits && bits >= limit_[n])
            ++n;
        if (n > kQuickBits)
            continue;
        const std::uint32_t position = first_[n] + ((bits - limit_[n - 1]) >> (16 - n));
        quick_[prefix] = std::uint32_t{symbols_[position]} << kSymbolShift | n;
    }
    return true;
}

} // namespace unrar
