#include "crypt/crypt20.h"

#include "crc32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace unrar {
namespace {

constexpr std::array<std::uint32_t, 4> kInitialKeys{0xd3a3b879, 0x3f6d12f7, 0x7515a235, 0xa4e7f123};

// The format's fixed starting permutation, before the password shuffles it.
constexpr std::array<std::uint8_t, 256> kInitialSubstitution{
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177,
    233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,
    246, 13,  216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,
    91,  163, 178, 202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144,
    32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174,
    251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200,
    31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,
    226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238,
    39,  134, 59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201,
    133, 74,  64,  20,  129, 224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180,
    58,  10,  118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161,
    56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225, 0,   46,  169, 186,
    68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184, 160, 96,  109, 37,  30,
    106, 140, 104, 150, 5,   204, 117, 112, 84};

constexpr int kRounds = 32;
// Longer passwords are cut to this length, as the archiver does.
constexpr std::size_t kMaxPassword = 127;

std::uint32_t LoadWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreWord(std::uint8_t* bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::uint8_t LowByte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value);
}

} // namespace

Crypt20::Crypt20(const std::string& password)
    : keys_(kInitialKeys), substitution_(kInitialSubstitution) {
    std::array<std::uint8_t, kMaxPassword + 1> bytes{};
    const std::size_t length = std::min(password.size(), kMaxPassword);
    std::memcpy(bytes.data(), password.data(), length);

    // Every pair of password bytes walks a run of the table, 256 times over.
    for (unsigned round = 0; round < 256; ++round)
        for (std::size_t i = 0; i < length; i += 2) {
            auto from = LowByte(Crc32TableEntry(LowByte(bytes[i] - round)));
            const auto to = LowByte(Crc32TableEntry(LowByte(bytes[i + 1] + round)));
            for (std::size_t step = 1; from != to; ++from, ++step)
                std::swap(substitution_[from], substitution_[(from + i + step) & 0xff]);
        }
    // The password, padded to whole blocks, is enciphered once to set the keys.
    for (std::size_t i = 0; i < length; i += kBlockSize)
        EncryptBlock(bytes.data() + i);
}

std::uint32_t Crypt20::Substitute(std::uint32_t word) const {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= std::uint32_t{substitution_[LowByte(word >> shift)]} << shift;
    return result;
}

// A Feistel network: decryption is the same rounds in the opposite order.
void Crypt20::Rounds(std::array<std::uint32_t, 4>& words, bool forward) const {
    auto [a, b, c, d] = words;
    for (int n = 0; n < kRounds; ++n) {
        const std::uint32_t key = keys_[(forward ? n : kRounds - 1 - n) & 3];
        const std::uint32_t nextC = a ^ Substitute((c + std::rotl(d, 11)) ^ key);
        const std::uint32_t nextD = b ^ Substitute((d ^ std::rotl(c, 17)) + key);
        a = c;
        b = d;
        c = nextC;
        d = nextD;
    }
    words = {c ^ keys_[0], d ^ keys_[1], a ^ keys_[2], b ^ keys_[3]};
}

void Crypt20::UpdateKeys(const std::uint8_t* cipherText) {
    for (std::size_t i = 0; i < kBlockSize; ++i)
        keys_[i % 4] ^= Crc32TableEntry(cipherText[i]);
}

void Crypt20::EncryptBlock(std::uint8_t* block) {
    std::array<std::uint32_t, 4> words;
    for (int i = 0; i < 4; ++i)
        words[i] = LoadWord(block + 4 * i) ^ keys_[i];
    Rounds(words, true);
    for (int i = 0; i < 4; ++i)
        StoreWord(block + 4 * i, words[i]);
    UpdateKeys(block);
}

void Crypt20::DecryptBlock(std::uint8_t* block) {
    std::array<std::uint8_t, kBlockSize> cipherText;
    std::memcpy(cipherText.data(), block, kBlockSize);
    std::array<std::uint32_t, 4> words;
    for (int i = 0; i < 4; ++i)
        words[i] = LoadWord(block + 4 * i) ^ keys_[i];
    Rounds(words, false);
    for (int i = 0; i < 4; ++i)
        StoreWord(block + 4 * i, words[i]);
    UpdateKeys(cipherText.data());
}

void Crypt20Input::DecryptBlocks(std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kBlock)
        cipher_.DecryptBlock(data + at);
}

} // namespace unrar
