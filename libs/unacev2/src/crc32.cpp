#include "crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace unacev2 {
namespace {

// Slicing by eight: the file CRC runs over every output byte, so it has to keep up with LZ77.
struct CrcTables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    constexpr CrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    }
};

constexpr CrcTables kTables;

std::uint32_t BySlices(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& t = kTables.t;
    while (size >= 8) {
        std::uint32_t lo;
        std::uint32_t hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFFu];
    return crc;
}

#if defined(__x86_64__)

constexpr std::size_t kFoldMinimum = 64;

__m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// 16 bytes of remainder carried past the next 16 (or 64) bytes of data, with the constants k.
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folding with carry-less multiplication (Intel, "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ"), in the bit-reflected domain: four lanes of 16 bytes folded 64 bytes ahead,
// then into one, then a Barrett reduction to 32 bits. Takes at least 64 bytes, a multiple of 16;
// several times the speed of the tables, where a test or extraction of stored data is mostly
// this sum.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
ByFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    alignas(16) static constexpr std::uint64_t kFold64[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static constexpr std::uint64_t kFold16[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static constexpr std::uint64_t kFold8[] = {0x0163cd6124, 0};
    alignas(16) static constexpr std::uint64_t kBarrett[] = {0x01db710641, 0x01f7011641};
    __m128i lane[4] = {Load(data), Load(data + 16), Load(data + 32), Load(data + 48)};
    lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    data += 64;
    size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
    for (; size >= 64; data += 64, size -= 64) {
        for (int i = 0; i < 4; ++i)
            lane[i] = Fold(lane[i], k, Load(data + 16 * i));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
    __m128i x = lane[0];
    for (int i = 1; i < 4; ++i)
        x = Fold(x, k, lane[i]);
    for (; size >= 16; data += 16, size -= 16)
        x = Fold(x, k, Load(data));

    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00), _mm_srli_si128(x, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

} // namespace

std::uint32_t AceCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
    if (size >= kFoldMinimum && CanFold()) {
        const std::size_t folded = size & ~std::size_t{15};
        crc = ByFolding(crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return BySlices(crc, data, size);
}

} // namespace unacev2
